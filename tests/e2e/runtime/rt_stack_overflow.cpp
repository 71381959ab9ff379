// A checked routine recursing on the real stack until its stack check fails:
// the bounds recorded at start-up put STACKBOTTOM 262144 bytes below
// STACKTOP, and the check fails within one frame of 16400 bytes above it.
#include "runtime/stack.h"
#include "test_program.h"

volatile bool descend = true;  // always: only the stack check ends the descent

extern "C" __attribute__((noinline)) void DESCEND() {
    STACKCHECK(16);
    if (descend) DESCEND();
    asm volatile("");  // the recursive call stays a call
}

void report_bounds() {
    say_number("stack length: ", static_cast<std::uint32_t>(STACKTOP - STACKBOTTOM));
    // For 202 the recorded frame is STACKCHECK's own; the checked routine's
    // stack pointer at the call lies just above its return address.
    std::uintptr_t sp = reinterpret_cast<std::uintptr_t>(ERRORBASE) + 2 * sizeof(void*);
    say_number("left at the failing check: ", static_cast<std::uint32_t>(sp - STACKBOTTOM));
}

int main() {
    start_test_program();
    EXITPROC = report_bounds;
    DESCEND();
}
