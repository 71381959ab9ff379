// The routine the frame-walk programs nest: it calls itself down to the
// level asked and raises run-time error 201 there, so that the report's
// callers are that many frames of one routine.
#include "test_program.h"

extern "C" __attribute__((noinline)) void LEVEL(int depth, int deepest) {
    if (depth > deepest) return;  // a way back: RANGEERROR never returns
    if (depth < deepest)
        LEVEL(depth + 1, deepest);
    else
        RANGEERROR();
    asm volatile("");  // the recursive call stays a call
}
