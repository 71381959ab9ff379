// A program of the dialogue's shape whose listing routine fails inside: the
// report's error line names VIVOD, the caller lines main and then the entry
// code. The lines the report must name are marked.
#include "runtime/checks.h"
#include "runtime/termination.h"
#include "runtime/units.h"

volatile bool fail = true;

extern "C" void VIVOD() {
    STACKCHECK(16);
    if (fail) RANGEERROR();  // error line
    fail = false;
}

int main() {
    INITIALIZEUNITS();
    VIVOD();  // caller line
    DO_EXIT();
}
