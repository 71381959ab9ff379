// A run-time error 19 routine levels below main: 20 caller frames in all
// (18 into LEVEL, one into main, one into the entry code).
#include "test_program.h"

extern "C" __attribute__((noinline)) void LEVEL(int depth) {
    if (depth > 19) return;
    if (depth < 19)
        LEVEL(depth + 1);
    else
        RANGEERROR();
    asm volatile("");  // the recursive call stays a call
}

int main() {
    start_test_program();
    LEVEL(1);
    DO_EXIT();
}
