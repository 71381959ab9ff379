// The checks and the recording routines: which number, address and frame
// each records. The error hook stops each error before termination, by
// throwing what it was given.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cpu/frames.h"
#include "runtime_fixture.h"

namespace {

struct Recorded {
    std::int32_t number;
    CODEPOINTER addr;
    FRAMEPOINTER frame;
    std::uint16_t errorcode_seen;  // ERRORCODE when the hook ran
    std::uint16_t inoutres_seen;
};

void throwing_hook(std::int32_t number, CODEPOINTER addr, FRAMEPOINTER frame) {
    throw Recorded{number, addr, frame, ERRORCODE, INOUTRES};
}

class Checks : public RunTime {
protected:
    void SetUp() override {
        RunTime::SetUp();
        ERRORPROC = throwing_hook;
    }

    template <class Body>
    static Recorded recorded_by(Body body) {
        try {
            body();
        } catch (const Recorded& r) {
            return r;
        }
        ADD_FAILURE() << "no error was recorded";
        return {};
    }
};

// Whether ADDR lies in the code that starts at CODE, directly after a call
// with a 32-bit displacement (how every call of a check is made here).
bool just_after_call_in(CODEPOINTER addr, const void* code) {
    auto a = reinterpret_cast<std::uintptr_t>(addr);
    auto c = reinterpret_cast<std::uintptr_t>(code);
    unsigned char opcode;
    std::memcpy(&opcode, reinterpret_cast<const void*>(a - 5), 1);
    return a > c && a < c + 512 && opcode == 0xE8;
}

FRAMEPOINTER caller_frame;

extern "C" __attribute__((noinline)) void CALLS_RANGEERROR() {
    caller_frame = CURRENT_FRAME();
    RANGEERROR();
}
extern "C" __attribute__((noinline)) void CALLS_OVERFLOW() {
    caller_frame = CURRENT_FRAME();
    OVERFLOW();
}
extern "C" __attribute__((noinline)) void CALLS_IOCHECK() {
    caller_frame = CURRENT_FRAME();
    IOCHECK();
    asm volatile("");
}
extern "C" __attribute__((noinline)) void CALLS_HANDLEERROR() {
    caller_frame = CURRENT_FRAME();
    HANDLEERROR(300);
}

TEST_F(Checks, EachCheckRecordsItsNumberJustAfterItsCallWithTheCallersFrame) {
    struct Case {
        const char* name;
        void (*caller)();
        std::int32_t number;
    };
    const Case cases[] = {
        {"RANGEERROR", CALLS_RANGEERROR, 201},
        {"OVERFLOW", CALLS_OVERFLOW, 215},
        {"IOCHECK", [] { INOUTRES = 106; CALLS_IOCHECK(); }, 106},
        {"HANDLEERROR", CALLS_HANDLEERROR, 300},
    };
    const void* code[] = {reinterpret_cast<const void*>(&CALLS_RANGEERROR),
                          reinterpret_cast<const void*>(&CALLS_OVERFLOW),
                          reinterpret_cast<const void*>(&CALLS_IOCHECK),
                          reinterpret_cast<const void*>(&CALLS_HANDLEERROR)};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        Recorded r = recorded_by(cases[i].caller);
        EXPECT_EQ(r.number, cases[i].number);
        EXPECT_TRUE(just_after_call_in(r.addr, code[i]));
        EXPECT_EQ(r.frame, caller_frame);  // the backtrace starts with its caller
        EXPECT_EQ(r.errorcode_seen, 0);    // the hook runs before anything is recorded
    }
}

TEST_F(Checks, IocheckWithNothingPendingChangesNothing) {
    CALLS_IOCHECK();
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(ERRORCODE, 0);
    EXPECT_EQ(ERRORADDR, nullptr);
}

TEST_F(Checks, IocheckClearsThePendingCodeBeforeTheErrorIsRecorded) {
    INOUTRES = 105;
    Recorded r = recorded_by([] { CALLS_IOCHECK(); });
    EXPECT_EQ(r.number, 105);
    EXPECT_EQ(r.inoutres_seen, 0);
}

TEST_F(Checks, HandleerrorframeTakesTheReturnAddressAndCallerOfTheFrame) {
    FakeFrames chain(2);
    Recorded r = recorded_by([&] { HANDLEERRORFRAME(5, chain.base()); });
    EXPECT_EQ(r.addr, FakeFrames::return_address(0));
    EXPECT_EQ(r.frame, &chain.frame(1));
}

TEST_F(Checks, RecordingKeepsTheLow16BitsOfTheNumber) {
    ERRORPROC = nullptr;
    exit_code_of([] { HANDLEERRORADDRFRAME(0x12345, code_address(0x00401000), nullptr); });
    EXPECT_EQ(ERRORCODE, 0x2345);
    EXPECT_EQ(ERRORADDR, code_address(0x00401000));
    EXPECT_EQ(ERRORBASE, nullptr);
}

// Calls STACKCHECK from the same place each time, so that the checked stack
// pointer is the same on each call.
__attribute__((noinline)) void check_stack(std::uint32_t size) {
    STACKCHECK(size);
    asm volatile("");
}

TEST_F(Checks, StackcheckRaises202WhenAtMostTheFrameAnd16384BytesAreLeftAndThenNeverAgain) {
    // A first failing check tells the stack pointer the check sees: the
    // recorded frame is STACKCHECK's own, just below the checked routine's
    // stack pointer at the call.
    std::uintptr_t sp = 0;
    STACKBOTTOM = ~std::uintptr_t{0};
    {
        Recorded r = recorded_by([] { check_stack(16); });
        EXPECT_EQ(r.number, 202);
        // The error address lies in the check itself.
        EXPECT_TRUE(just_after_call_in(r.addr, reinterpret_cast<const void*>(&STACKCHECK)));
        sp = frame_caller_stack_pointer(r.frame);
        EXPECT_TRUE(STACKERROR);
    }
    struct Case {
        std::uint32_t size;
        std::uintptr_t room;  // bytes between the stack pointer and STACKBOTTOM
        bool raises;
    };
    const Case cases[] = {
        {16, 16401, false}, {16, 16400, true}, {16, 16399, true}, {16, 100000, false}, {16, 0, true},
        {1000, 17385, false}, {1000, 17384, true}, {0, 16385, false}, {0, 16384, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", room " << c.room);
        STACKERROR = false;
        STACKBOTTOM = sp - c.room;
        bool raised = false;
        try {
            check_stack(c.size);
        } catch (const Recorded& r) {
            raised = true;
            EXPECT_EQ(r.number, 202);
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(STACKERROR, c.raises);
        // After a failure every check returns at once.
        if (c.raises) {
            EXPECT_NO_THROW(check_stack(c.size));
        }
    }
}

}  // namespace
