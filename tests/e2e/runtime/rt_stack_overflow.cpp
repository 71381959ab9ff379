// A checked routine recursing on the real stack until its stack check fails:
// the bounds recorded at start-up put STACKBOTTOM 262144 bytes below
// STACKTOP, and the check fails within one frame of 16400 bytes above it.
#include "test_program.h"

volatile bool descend = true;  // always: only the stack check ends the descent

extern "C" __attribute__((noinline)) void DESCEND() {
    STACKCHECK(16);
    if (descend) DESCEND();
    asm volatile("");  // the recursive call stays a call
}

// Each bound read once, by itself. (With the sanitizers, gcc 12 and binutils
// 2.40 mis-link the null check of some thread-local reads in one expression:
// the linker's rewrite of the access drops the flags the check jumps on.)
__attribute__((noinline)) std::uintptr_t stack_top() { return STACKTOP; }
__attribute__((noinline)) std::uintptr_t stack_bottom() { return STACKBOTTOM; }

void report_bounds() {
    const std::uintptr_t top = stack_top();
    const std::uintptr_t bottom = stack_bottom();
    say_number("stack length: ", static_cast<std::uint32_t>(top - bottom));
    // For 202 the recorded frame is STACKCHECK's own; the checked routine's
    // stack pointer at the call lies just above its return address.
    std::uintptr_t sp = reinterpret_cast<std::uintptr_t>(ERRORBASE) + 2 * sizeof(void*);
    say_number("left at the failing check: ", static_cast<std::uint32_t>(sp - bottom));
}

int main() {
    start_test_program();
    EXITPROC = report_bounds;
    DESCEND();
}
