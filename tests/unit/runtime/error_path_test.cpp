// JUMPTOHANDLEERRORFRAME run in-process: entered with a chosen frame
// register, as the fault handler's redirection leaves the faulting thread, it
// must take up the newest redirection slot, reset the floating-point unit
// when the slot says so, and continue in HANDLEERRORADDRFRAME as if the
// faulting instruction had called it. The error hook (ERRORPROC), which
// HANDLEERRORADDRFRAME calls first, looks at what arrived and jumps back.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>

#include "runtime/faults.h"
#include "runtime/entry.h"
#include "runtime/errors.h"
#include "runtime/reset.h"
#include "runtime/termination.h"

// Sets the frame register to FRAME and jumps to the error path.
extern "C" void enter_error_path(FRAMEPOINTER frame);

#if defined(__x86_64__)
asm(R"(
    .text
    .globl enter_error_path
enter_error_path:
    movq %rdi, %rbp
    jmp JUMPTOHANDLEERRORFRAME
)");
#elif defined(__i386__)
asm(R"(
    .text
    .globl _enter_error_path
_enter_error_path:
    movl 4(%esp), %ebp
    jmp _JUMPTOHANDLEERRORFRAME
)");
#endif

namespace {

std::jmp_buf back_to_test;

struct Arrival {
    std::int32_t errno_value;
    CODEPOINTER addr;
    FRAMEPOINTER frame;
    void* return_address;     // of HANDLEERRORADDRFRAME's frame
    void* saved_frame;        // the frame link in HANDLEERRORADDRFRAME's frame
    std::uintptr_t handle_frame;
    std::uint16_t x87_control;
    std::uint32_t mxcsr;
};
Arrival arrival;

// Bit 6 of the control word is reserved; processors report it set whatever
// was loaded, so it is left out.
std::uint16_t x87_control_word() {
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return static_cast<std::uint16_t>(cw & ~0x0040);
}
void set_x87_control_word(std::uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }
std::uint32_t mxcsr() {
    std::uint32_t v;
    asm volatile("stmxcsr %0" : "=m"(v));
    return v;
}
void set_mxcsr(std::uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v)); }

extern "C" void note_arrival(std::int32_t ERRNUM, CODEPOINTER ADDR, FRAMEPOINTER FRAME) {
    arrival.x87_control = x87_control_word();
    arrival.mxcsr = mxcsr();
    arrival.errno_value = ERRNUM;
    arrival.addr = ADDR;
    arrival.frame = FRAME;
    // Our caller is HANDLEERRORADDRFRAME; its frame is the one our frame
    // links to.
    auto** own = static_cast<void**>(__builtin_frame_address(0));
    auto** handle = static_cast<void**>(own[0]);
    arrival.handle_frame = reinterpret_cast<std::uintptr_t>(handle);
    arrival.saved_frame = handle[0];
    arrival.return_address = handle[1];
    std::longjmp(back_to_test, 1);
}

// The floating-point state the error path starts from: rounding toward zero,
// the same faults enabled as after a reset.
constexpr std::uint16_t CHANGED_X87 = 0x1F32;
constexpr std::uint32_t CHANGED_MXCSR = 0x7900;

class ErrorPath : public ::testing::Test {
protected:
    void SetUp() override {
        saved_x87 = x87_control_word();
        saved_mxcsr = mxcsr();
        reset_runtime_state();
        ERRORPROC = &note_arrival;
        arrival = {};
    }
    void TearDown() override {
        reset_runtime_state();
        set_x87_control_word(saved_x87);
        set_mxcsr(saved_mxcsr);
    }

    void push_slot(CODEPOINTER eip, std::uint8_t error, bool reset) {
        EXCEPTEIP[EXCEPTLEVEL] = eip;
        EXCEPTERROR[EXCEPTLEVEL] = error;
        RESETFPU[EXCEPTLEVEL] = reset;
        ++EXCEPTLEVEL;
    }

    void run_error_path(FRAMEPOINTER frame) {
        asm volatile("fninit");
        set_x87_control_word(CHANGED_X87);
        set_mxcsr(CHANGED_MXCSR);
        if (setjmp(back_to_test) == 0) enter_error_path(frame);
        asm volatile("fnclex");
    }

    std::uint16_t saved_x87 = 0;
    std::uint32_t saved_mxcsr = 0;
};

// A faulting routine's frame: its caller's frame link and return address.
void* faulting_frame[2] = {nullptr, reinterpret_cast<void*>(0x00405678)};
const auto FAULT_ADDR = reinterpret_cast<CODEPOINTER>(0x00401234);

TEST_F(ErrorPath, ArrivesAsIfCalledFromTheFaultingInstruction) {
    push_slot(FAULT_ADDR, 200, true);
    run_error_path(faulting_frame);
    EXPECT_EQ(arrival.errno_value, 200);
    EXPECT_EQ(arrival.addr, FAULT_ADDR);
    EXPECT_EQ(arrival.frame, static_cast<FRAMEPOINTER>(faulting_frame));
    // HANDLEERRORADDRFRAME's own frame: return address the faulting
    // instruction, frame link the faulting frame, so a walk from it goes on
    // with the faulting routine's caller.
    EXPECT_EQ(arrival.return_address, FAULT_ADDR);
    EXPECT_EQ(arrival.saved_frame, static_cast<void*>(faulting_frame));
    EXPECT_EQ(EXCEPTLEVEL, 0);
}

TEST_F(ErrorPath, StartsWithTheStackAlignedAsACallLeavesIt) {
    push_slot(FAULT_ADDR, 216, true);
    run_error_path(faulting_frame);
    // After the callee's push of the frame register.
#if defined(__x86_64__)
    EXPECT_EQ(arrival.handle_frame % 16, 0u);
#else
    EXPECT_EQ(arrival.handle_frame % 16, 8u);
#endif
}

TEST_F(ErrorPath, ResetsTheFloatingPointUnitWhenTheSlotSaysSo) {
    push_slot(FAULT_ADDR, 200, true);
    run_error_path(faulting_frame);
    EXPECT_EQ(arrival.x87_control, DEFAULT8087CW);
    EXPECT_EQ(arrival.mxcsr, MXCSR);
}

TEST_F(ErrorPath, LeavesTheFloatingPointUnitAloneOtherwise) {
    push_slot(FAULT_ADDR, 202, false);
    run_error_path(faulting_frame);
    EXPECT_EQ(arrival.errno_value, 202);
    EXPECT_EQ(arrival.x87_control, CHANGED_X87);
    EXPECT_EQ(arrival.mxcsr, CHANGED_MXCSR);
}

TEST_F(ErrorPath, TakesUpTheNewestOfSeveralSlots) {
    push_slot(reinterpret_cast<CODEPOINTER>(0x00401000), 216, true);
    push_slot(FAULT_ADDR, 215, false);
    run_error_path(faulting_frame);
    EXPECT_EQ(arrival.errno_value, 215);
    EXPECT_EQ(arrival.addr, FAULT_ADDR);
    EXPECT_EQ(EXCEPTLEVEL, 1);
}

TEST(SysResetFpu, LoadsTheStartState) {
    std::uint16_t saved_x87 = x87_control_word();
    std::uint32_t saved_mxcsr = mxcsr();
    set_x87_control_word(0x0F7F);
    set_mxcsr(0x7F80);
    SYSRESETFPU();
    std::uint16_t cw = x87_control_word();
    std::uint32_t csr = mxcsr();
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=m"(status));
    set_x87_control_word(saved_x87);
    set_mxcsr(saved_mxcsr);
    EXPECT_EQ(cw, 0x1332);
    EXPECT_EQ(csr, 0x1900u);
    EXPECT_EQ(status, 0);  // reinitialised: no pending exception, empty register stack
}

}  // namespace
