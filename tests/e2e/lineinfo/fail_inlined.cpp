// A program built with optimisation whose failing check lies in a routine
// inlined into its caller: the report's error line names the inlined routine
// with its own line, the next line the routine it was inlined into.
#include "runtime/checks.h"
#include "runtime/termination.h"
#include "runtime/units.h"

namespace {

volatile int limit = 3;

inline __attribute__((always_inline)) void check_row(int row) {
    if (row >= limit) RANGEERROR();
}

}  // namespace

extern "C" __attribute__((noinline)) void VIVOD(int rows) {
    for (int row = 0; row <= rows; row++)
        check_row(row);
}

int main() {
    INITIALIZEUNITS();
    VIVOD(limit);
    DO_EXIT();
}
