// Code of the places probe that lies in a header: a check inlined into its
// callers, and a routine that stays out of line.
#pragma once

#include "runtime/checks.h"

extern volatile int probe_limit;

// Inlined wherever it is called: its check's call lies in this file.
__attribute__((always_inline)) inline int checked_index(int i) {
    if (i >= probe_limit) RANGEERROR();  // inlined check
    return i;
}

extern "C" inline __attribute__((noinline)) int header_routine(int i) {
    return checked_index(i) + 1;  // header routine line
}
