// The run-time error report: its lines, the frame walk's stop rules and the
// walk's own protected block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/backtrace.h"
#include "runtime/errors.h"
#include "runtime/report.h"
#include "runtime_fixture.h"

namespace {

using Report = RunTime;

// Three frames make six lines: header, error address, three callers and the empty line. The list
// of writes shows that each line went out by itself and was not gathered into a larger write.
TEST_F(Report, HeaderAddressLineCallersAndEmptyLineEachReachAConsoleAsTheyEnd) {
    FakeFrames chain(3);
    unsigned code = exit_code_of([&] { HANDLEERRORADDRFRAME(201, code_address(0x004012AB), chain.base()); });
    EXPECT_EQ(code, 201u);
    const std::vector<std::string> expected = {
        "Runtime error 201 at $004012AB", "  $004012AB", FakeFrames::line(0), FakeFrames::line(1),
        FakeFrames::line(2), ""};
    // The header "Runtime error 201 at $004012AB" has 30 characters and an address line has 11.
    // The line end adds 2 to each, and the empty line is the line end alone.
    EXPECT_EQ(output_lines(), expected);
    // One device write per line: header (30 + 2), address line, ... empty line.
    const std::vector<std::size_t> writes = {32, 13, 13, 13, 13, 2};
    EXPECT_EQ(standard_output().writes, writes);
}

// Header, address line, two callers and the empty line make 5 lines, 73 bytes with their line
// ends, which reach the device in a single write. SetUp has already opened the streams, so
// SYSINITSTDIO runs again after the device kind is changed.
TEST_F(Report, OnAFileTheLinesWaitForTheFinalFlush) {
    standard_output().is_char_device = false;
    SYSINITSTDIO();
    FakeFrames chain(2);
    exit_code_of([&] { HANDLEERRORADDRFRAME(201, code_address(0x00401000), chain.base()); });
    EXPECT_EQ(output_lines().size(), 5u);
    EXPECT_EQ(standard_output().writes.size(), 1u);
}

// The cases sit on both sides of each limit. On a console 9 frames give 9 caller lines and 10
// still give 9; on a file 257 give 257 and 258 still give 257.
TEST_F(Report, CallerLinesAreLimitedOnAConsoleAndOnAFile) {
    struct Case {
        bool console;
        std::size_t frames;
        std::size_t caller_lines;
    };
    const Case cases[] = {
        {true, 8, 8},   {true, 9, 9},     {true, 10, 9},    {true, 20, 9},
        {false, 20, 20}, {false, 256, 256}, {false, 257, 257}, {false, 258, 257}, {false, 300, 257},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.console ? "console" : "file") << ", " << c.frames << " frames");
        // The order matters: the reset drops the previous case's output, the device kind is set
        // next, and SYSINITSTDIO then opens the streams for that kind.
        memory_platform::reset();
        standard_output().is_char_device = c.console;
        SYSINITSTDIO();
        ERRORADDR = nullptr;
        FakeFrames chain(c.frames);
        exit_code_of([&] { HANDLEERRORADDRFRAME(201, code_address(0x00401000), chain.base()); });
        std::vector<std::string> lines = output_lines();
        // The 3 lines besides the callers are the header, the error address and the closing empty
        // line. Caller lines therefore start at index 2.
        ASSERT_EQ(lines.size(), 3 + c.caller_lines);
        for (std::size_t i = 0; i < c.caller_lines; ++i) EXPECT_EQ(lines[2 + i], FakeFrames::line(i));
        EXPECT_EQ(lines.back(), "");
    }
}

// Both chains have six frames and both walks must give three caller lines, so a walk that missed
// its stop rule would show up as extra lines. The stop at a frame that is not higher also keeps a
// looping chain from being walked round and round.
TEST_F(Report, TheWalkStopsAtANilReturnAddressAndAtAFrameNotAboveTheCurrent) {
    {
        FakeFrames chain(6);
        // Frame 3 still links to frame 4, so only the nil return address can end the walk here.
        chain.frame(3)[1] = nullptr;  // frame 3 returns nowhere: lines for 0 to 2
        exit_code_of([&] { HANDLEERRORADDRFRAME(201, code_address(0x00401000), chain.base()); });
        std::vector<std::string> lines = output_lines();
        ASSERT_EQ(lines.size(), 3u + 3u);
        EXPECT_EQ(lines[4], FakeFrames::line(2));
    }
    // Starts the output afresh, so that the second block counts only its own lines.
    memory_platform::reset();
    SYSINITSTDIO();
    {
        FakeFrames chain(6);
        // The frames lie in one vector, so frame 1 has a lower address than frame 2. Without the
        // stop rule the walk would go on through 1, 2, 1, 2.
        chain.frame(2)[0] = &chain.frame(1);  // frame 2 links back down
        exit_code_of([&] { HANDLEERRORADDRFRAME(201, code_address(0x00401000), chain.base()); });
        std::vector<std::string> lines = output_lines();
        // Frames 0, 1 and 2 give their lines; the walk ends when the next
        // frame is not above frame 2.
        ASSERT_EQ(lines.size(), 3u + 3u);
        EXPECT_EQ(lines[4], FakeFrames::line(2));
    }
}

// With no frame to start from there are no caller lines, but the address line and the closing
// empty line are still written.
TEST_F(Report, ANilFrameGivesThreeLines) {
    exit_code_of([] { HANDLEERRORADDRFRAME(203, code_address(0x00405678), nullptr); });
    const std::vector<std::string> expected = {"Runtime error 203 at $00405678", "  $00405678", ""};
    EXPECT_EQ(output_lines(), expected);
}

// Only the exit status is cut to its low byte: 300 gives 300 - 256 = 44, and 256 gives 0, so a
// program can report an error and still end with status 0. The header keeps the whole number.
TEST_F(Report, TheNumberIsPrintedInFullAndTheStatusIsItModulo256) {
    const std::pair<std::int32_t, unsigned> cases[] = {{300, 44}, {106, 106}, {256, 0}, {65535, 255}, {1, 1}};
    for (auto [number, status] : cases) {
        SCOPED_TRACE(number);
        memory_platform::reset();
        SYSINITSTDIO();
        EXPECT_EQ(exit_code_of([&] { HANDLEERRORADDRFRAME(number, code_address(0x00400000), nullptr); }), status);
        // Stops the test before the index below would reach into an empty vector.
        ASSERT_FALSE(output_lines().empty());
        EXPECT_EQ(output_lines()[0], "Runtime error " + std::to_string(number) + " at $00400000");
    }
}

// The formatter supplies the address line and the caller lines, while the header keeps its own
// eight digits. Four digits of 0040ABCD give "ABCD", and the first fake frame's 00401000 gives
// "1000".
TEST_F(Report, TheFormatterMakesEveryBacktraceLine) {
    BACKTRACESTRFUNC = [](CODEPOINTER addr) {
        SHORTSTRING s = SHORTSTRING::of("at ");
        s.append(HEXSTR(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(addr)), 4));
        return s;
    };
    FakeFrames chain(1);
    exit_code_of([&] { HANDLEERRORADDRFRAME(201, code_address(0x0040ABCD), chain.base()); });
    const std::vector<std::string> expected = {"Runtime error 201 at $0040ABCD", "at ABCD", "at 1000", ""};
    EXPECT_EQ(output_lines(), expected);
}

// The places the formatter is asked for: the call before each return
// address, and the faulting instruction itself for a fault's error address.
std::vector<std::uintptr_t> places_asked;
// Asks for the place during the formatter call, while the report is being made, and returns the
// default line so that the output is unchanged.
SHORTSTRING noting_formatter(CODEPOINTER addr) {
    places_asked.push_back(backtrace_place(addr));
    return SYSBACKTRACESTR(addr);
}

// For a return address the place is one byte lower, inside the call: 0040ABCD gives 0040ABCC. A
// fault's own address is left as it is. The caller lines are return addresses in every case, so
// they always lose one.
TEST_F(Report, LinesNameTheCallBeforeAReturnAddressAndAFaultsOwnInstruction) {
    struct Case {
        const char* what;
        bool fault;
        std::uintptr_t first_place;
    };
    // The order of the cases counts. The runtime state is not reset between them, so the third
    // shows that the fault mark of the second does not carry over to a later check.
    const Case cases[] = {
        {"a check: its error address is a return address", false, 0x0040ABCC},
        {"a fault: its error address is the faulting instruction", true, 0x0040ABCD},
        {"a check after a fault: a return address again", false, 0x0040ABCC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory_platform::reset();
        SYSINITSTDIO();
        places_asked.clear();
        BACKTRACESTRFUNC = noting_formatter;
        fault_error_pending = c.fault;  // as the fault translation leaves it
        FakeFrames chain(2);
        exit_code_of([&] { HANDLEERRORADDRFRAME(201, code_address(0x0040ABCD), chain.base()); });
        // The report takes the pending mark and moves it to error_address_is_fault, which then
        // describes the address being reported.
        EXPECT_FALSE(fault_error_pending) << "taken up";
        EXPECT_EQ(error_address_is_fault, c.fault);
        const std::vector<std::uintptr_t> expected = {
            c.first_place, reinterpret_cast<std::uintptr_t>(chain.frame(0)[1]) - 1,
            reinterpret_cast<std::uintptr_t>(chain.frame(1)[1]) - 1};
        EXPECT_EQ(places_asked, expected);
        // The lines show the addresses as they are.
        EXPECT_EQ(output_lines()[1], "  $0040ABCD");
    }
}

// A formatter that raises a run-time error on the given call.
int formatter_calls = 0;
// Counted from 1, because the counter is raised before it is compared. At 0 no call fails.
int failing_call = 0;
SHORTSTRING failing_formatter(CODEPOINTER addr) {
    if (++formatter_calls == failing_call) HANDLEERROR(204);
    return SYSBACKTRACESTR(addr);
}

// Error 204 is raised inside the formatter while error 201 is being reported. It costs the lines
// of frames 2 to 9, but the closing empty line is still written and no second header appears.
TEST_F(Report, AnErrorWhileWalkingEndsOnlyTheWalk) {
    formatter_calls = 0;
    failing_call = 4;  // the address line, two caller lines, then the failure
    BACKTRACESTRFUNC = failing_formatter;
    FakeFrames chain(10);
    unsigned code = exit_code_of([&] { HANDLEERRORADDRFRAME(201, code_address(0x00401000), chain.base()); });
    EXPECT_EQ(code, 201u);  // the status stays that of the reported error
    const std::vector<std::string> expected = {"Runtime error 201 at $00401000", "  $00401000",
                                               FakeFrames::line(0), FakeFrames::line(1), ""};
    EXPECT_EQ(output_lines(), expected);
    EXPECT_EQ(ERRORADDR, nullptr);  // cleared when the walk's block caught the failure
}

// Called directly, the walk gives no header, address line or empty line, and it returns to the
// caller instead of ending the process.
TEST_F(Report, DumpStackOnItsOwnWritesOnlyCallerLines) {
    FakeFrames chain(4);
    DUMP_STACK(STDOUT, chain.base());
    EXPECT_EQ(output_lines(), (std::vector<std::string>{FakeFrames::line(0), FakeFrames::line(1),
                                                        FakeFrames::line(2), FakeFrames::line(3)}));
}

// Eight digits are a minimum width, not a limit: 12AB is padded to 000012AB, while 100000000 keeps
// its nine digits. The direct calls are checked first, then the same address in a full report.
TEST_F(Report, AddressesAreEightDigitsOrAsManyAsTheyNeed) {
    struct Case {
        std::uint64_t address;
        const char* hex;
    };
    const Case cases[] = {
        {0, "00000000"},
        {0x12AB, "000012AB"},
        {0xFFFFFFFF, "FFFFFFFF"},
        // Above 4 GiB (shared libraries of the 64-bit build): whole.
        {0x100000000, "100000000"},
        {0x7F3A00000010, "7F3A00000010"},
        {0x7FFFF7A1B2C3, "7FFFF7A1B2C3"},
        {UINT64_MAX, "FFFFFFFFFFFFFFFF"},
    };
    for (const Case& c : cases) {
        if (c.address > UINTPTR_MAX) continue;  // no such address on a 32-bit build
        SCOPED_TRACE(c.hex);
        const std::string hex = c.hex;
        CODEPOINTER address = code_address(static_cast<std::uintptr_t>(c.address));
        EXPECT_EQ(address_hex(address).view(), hex);
        EXPECT_EQ(SYSBACKTRACESTR(address).view(), "  $" + hex);

        // The header, the error address's line and a caller's line (a nil
        // error address makes no report).
        if (c.address == 0) continue;
        memory_platform::reset();
        SYSINITSTDIO();
        ERRORADDR = nullptr;
        FakeFrames chain(2);
        // Puts the address under test in frame 0 as well, so one report shows it three times: in
        // the header, the address line and the first caller line. Frame 1 keeps its usual address.
        chain.frame(0)[1] = address;
        exit_code_of([&] { HANDLEERRORADDRFRAME(216, address, chain.base()); });
        const std::vector<std::string> expected = {"Runtime error 216 at $" + hex, "  $" + hex,
                                                   "  $" + hex, FakeFrames::line(1), ""};
        EXPECT_EQ(output_lines(), expected);
    }
}

// The formatter itself accepts nil and prints zeros; stopping at a nil return address is the
// walk's rule.
TEST_F(Report, DefaultLineIsTwoBlanksDollarAndEightDigits) {
    EXPECT_EQ(SYSBACKTRACESTR(code_address(0x0012ABCD)).view(), "  $0012ABCD");
    EXPECT_EQ(SYSBACKTRACESTR(nullptr).view(), "  $00000000");
}

}  // namespace
