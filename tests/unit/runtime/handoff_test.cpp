// The console hand-off on the memory backend: the order of the queries for
// each way a host may answer, the data message, and the record and cells a
// host reads from it, against the memory console.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "platform/memory/memory_process.h"
#include "runtime/handoff.h"
#include "runtime/reset.h"
#include "runtime/termination.h"

using namespace platform;
using memory_platform::WindowMessage;

namespace {

const DWORD PID = 1000;  // the memory backend's ids
const DWORD TID = 2000;
const HWND HOST_WINDOW = 0x00C0FFEE;

// Both expected lparams are the addresses of the runtime's own global records, so comparing a
// message checks which record it points to, not what the record holds.
const auto START_RECORD = reinterpret_cast<LPARAM>(&STARTCOMMUNICATIONREC);
const auto INFO_RECORD = reinterpret_cast<LPARAM>(&CONSOLEINFOREC);

// What a host saw when the data message came: the record and the cells.
struct Received {
    // Stays false until a data message arrives, which tells "no message" from a message with an
    // empty record.
    bool data = false;
    TCONSOLEINFOREC record{};
    // Copied while the message is being delivered, so the assertions do not depend on what the
    // buffer holds later.
    std::vector<char16_t> cells;
};

class HandOff : public ::testing::Test {
protected:
    void SetUp() override {
        memory_platform::reset();
        reset_runtime_state();
        memory_platform::set_message_receiver([this](const WindowMessage& m) -> std::intptr_t {
            received.data = true;
            received.record = *reinterpret_cast<const TCONSOLEINFOREC*>(m.lparam);
            // The cells are read through console_text_buffer() because TEKSTAS in the record keeps
            // only 32 bits of the address. LENGTH counts 16-bit units, two for each cell.
            const char16_t* cells = console_text_buffer();
            received.cells.assign(cells, cells + received.record.LENGTH);
            return 0;
        });
    }
    void TearDown() override { reset_runtime_state(); }

    // Refuses the queries whose numbers are listed, in that order; a host
    // refusing a 0xC333 query fills the start record, as a real one does.
    void answer(std::vector<UINT> refused) {
        // The lambda owns the list and its position n, which carries over from one ZORVOUTPUT call
        // to the next. A query that is not the next one listed is accepted and leaves n alone;
        // once the list is used up, everything is accepted.
        memory_platform::set_broadcast_answer([refused, n = std::size_t{0}](const WindowMessage& m) mutable -> LONG {
            if (n < refused.size() && refused[n] == m.message) {
                ++n;
                if (m.message == handoff_query) {
                    auto* start = reinterpret_cast<TSTARTCOMMUNICATIONREC*>(m.lparam);
                    start->ZORVID = 0x54534F48;
                    // This is the window data() expects the data message to be sent to.
                    start->ZORVHANDLE = static_cast<std::uint32_t>(HOST_WINDOW);
                }
                // Zero is how a BSF_QUERY broadcast reports a refusal; the 1 below means nobody
                // objected.
                return 0;
            }
            return 1;
        });
    }

    static WindowMessage query(UINT message, WPARAM first, LPARAM second) {
        return {true, BSF_QUERY, BSM_APPLICATIONS, 0, message, first, second};
    }
    static WindowMessage data() { return {false, 0, 0, HOST_WINDOW, handoff_data, 0, INFO_RECORD}; }

    Received received;
};

// The sizes are asserted first so that the loop cannot index past the end of expected. A failed
// ASSERT leaves only this helper; the calling test goes on.
void expect_messages(const std::vector<WindowMessage>& expected) {
    const std::vector<WindowMessage>& got = memory_platform::window_messages();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "message " << i);
        EXPECT_EQ(got[i].broadcast, expected[i].broadcast);
        EXPECT_EQ(got[i].flags, expected[i].flags);
        EXPECT_EQ(got[i].recipients, expected[i].recipients);
        EXPECT_EQ(got[i].window, expected[i].window);
        EXPECT_EQ(got[i].message, expected[i].message);
        EXPECT_EQ(got[i].wparam, expected[i].wparam);
        EXPECT_EQ(got[i].lparam, expected[i].lparam);
    }
}

TEST_F(HandOff, NobodyRefusingGetsTheTwoQueriesAndNothingElse) {
    ZORVOUTPUT();
    // The second query carries the thread id and the process id themselves, not a record's
    // address.
    expect_messages({query(handoff_query, PID, START_RECORD), query(handoff_query_tid, TID, PID)});
    EXPECT_FALSE(received.data);
}

TEST_F(HandOff, FailingBroadcastsCountAsNotRefused) {
    // -1 is a failed broadcast: only 0 may count as a refusal, so the third query, with TID, must
    // not follow.
    memory_platform::set_broadcast_answer([](const WindowMessage&) -> LONG { return -1; });
    ZORVOUTPUT();
    expect_messages({query(handoff_query, PID, START_RECORD), query(handoff_query_tid, TID, PID)});
}

TEST_F(HandOff, RefusingTheFirstQueryBringsTheDataMessageAtOnce) {
    answer({handoff_query});
    ZORVOUTPUT();
    expect_messages({query(handoff_query, PID, START_RECORD), data()});
    EXPECT_TRUE(received.data);
}

TEST_F(HandOff, RefusingTheThreadQueriesBringsTheDataMessageAfterThem) {
    // The first handoff_query, with PID, is accepted because the thread query is next in the list.
    // The thread query is then refused, and so is the handoff_query repeated with TID.
    answer({handoff_query_tid, handoff_query});
    ZORVOUTPUT();
    expect_messages({query(handoff_query, PID, START_RECORD), query(handoff_query_tid, TID, PID),
                     query(handoff_query, TID, START_RECORD), data()});
}

TEST_F(HandOff, RefusingOnlyTheThreadIdQueryIsNoHost) {
    // The list is used up after the thread query, so the repeated handoff_query is accepted and
    // the start record is never filled.
    answer({handoff_query_tid});
    ZORVOUTPUT();
    expect_messages({query(handoff_query, PID, START_RECORD), query(handoff_query_tid, TID, PID),
                     query(handoff_query, TID, START_RECORD)});
    EXPECT_FALSE(received.data);
}

TEST_F(HandOff, WithoutAConsoleNoDataMessageIsSent) {
    memory_platform::console().failing = true;
    answer({handoff_query});
    ZORVOUTPUT();
    expect_messages({query(handoff_query, PID, START_RECORD)});
    EXPECT_FALSE(received.data);
}

TEST_F(HandOff, TheHostReadsTheWholeScreenBufferWithCursorAndAttribute) {
    // A buffer taller than its window: every row goes, not only the visible ones.
    memory_platform::set_console(40, 30, SMALL_RECT{0, 5, 39, 24});
    memory_platform::MemoryConsole& c = memory_platform::console();
    // Row 29 lies below the visible rows 5 to 24, so the expected CURSORSAVEY of 29 shows that the
    // position counts from the buffer's top, not the window's.
    c.cursor = {7, 29};
    c.attributes = 0x1E;
    // Character and attribute vary differently, so swapped coordinates show: cells (1,0) and (0,1)
    // both hold 'B', but their attributes are 3 and 1.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            memory_platform::cell(x, y) = CHAR_INFO{static_cast<WCHAR>(u'A' + (x + y) % 26),
                                                    static_cast<WORD>((x * 3 + y) & 0xFF)};
    answer({handoff_query});
    ZORVOUTPUT();

    ASSERT_TRUE(received.data);
    const TCONSOLEINFOREC& r = received.record;
    EXPECT_EQ(r.CURSORSAVEX, 7u);
    EXPECT_EQ(r.CURSORSAVEY, 29u);
    EXPECT_EQ(r.SCREENWIDTH, 40u);
    EXPECT_EQ(r.SCREENHEIGHT, 30u);
    EXPECT_EQ(r.ATTRIBUTES, 0x1E);
    EXPECT_EQ(r.RESERVED, 0);
    EXPECT_EQ(r.LENGTH, 2 * 40 * 30);
    EXPECT_EQ(r.TEKSTAS, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(console_text_buffer())));
    ASSERT_EQ(received.cells.size(), 2u * 40 * 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Rows follow each other without gaps, character before attribute: cell (3,2) has its
            // character at 2 * (2 * 40 + 3) = 166 and its attribute at 167.
            std::size_t at = 2 * (static_cast<std::size_t>(y) * 40 + x);
            ASSERT_EQ(received.cells[at], memory_platform::cell(x, y).UnicodeChar) << x << "," << y;
            ASSERT_EQ(received.cells[at + 1], memory_platform::cell(x, y).Attributes) << x << "," << y;
        }
}

TEST_F(HandOff, EachCaptureSizesTheBufferAnew) {
    // One refusal for each of the two ZORVOUTPUT calls.
    answer({handoff_query, handoff_query});
    ZORVOUTPUT();
    // No size was set, so this is the memory console's own 80 by 25: 4000 units. The smaller
    // console below must bring it down to 160.
    EXPECT_EQ(received.record.LENGTH, 2 * 80 * 25);
    memory_platform::set_console(20, 4, SMALL_RECT{0, 0, 19, 3});
    ZORVOUTPUT();
    EXPECT_EQ(received.record.LENGTH, 2 * 20 * 4);
    EXPECT_EQ(received.cells.size(), 2u * 20 * 4);
}

// A termination that starts over writes its report to the standard output
// again: the capture must leave that handle open.
TEST_F(HandOff, TheStandardOutputHandleStaysOpen) {
    answer({handoff_query});
    ZORVOUTPUT();
    // Without a data message the check below would pass with no capture made.
    ASSERT_TRUE(received.data);
    EXPECT_FALSE(memory_platform::standard_file(STD_OUTPUT_HANDLE).closed);
}

}  // namespace
