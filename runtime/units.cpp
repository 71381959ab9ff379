// The unit table's walk: start-up and finalisation of the units in the
// order of the table the program supplies (INITFINAL, program/units.cpp).
// INITCOUNT counts the entries whose initialisation step has been passed;
// only those are finalised, in reverse order, each at most once.
#include "runtime/units.h"

void INITIALIZEUNITS() {
    for (std::int32_t i = 1; i <= INITFINAL.TABLECOUNT; ++i) {
        TPROCEDURE init = INITFINAL.PROCS[i - 1].INITPROC;
        if (init) init();
        INITFINAL.INITCOUNT = i;
    }
}

void FINALIZEUNITS() {
    while (INITFINAL.INITCOUNT > 0) {
        // Lowered first: a finaliser that raises an error is not run again
        // when termination starts over.
        --INITFINAL.INITCOUNT;
        TPROCEDURE finalize = INITFINAL.PROCS[INITFINAL.INITCOUNT].FINALPROC;
        if (finalize) finalize();
    }
}
