// The unit table: the order of start-up and finalisation of the run-time's
// units. INITCOUNT counts the entries whose initialisation step has been
// passed; only those are finalised, in reverse order, each at most once.
#include "console/crt.h"
#include "runtime/lineinfo.h"
#include "runtime/system.h"

// The resource string tables: this program has none.
void RESOURCETABLES_init() {}
void RESOURCETABLES_finalize() {}

TINITFINALTABLE INITFINAL = {
    4,
    0,
    {
        {SYSINIT_UNIT, SYSFINAL_UNIT},                     // base run-time
        {LINEINFO_init, LINEINFO_finalize},                // backtrace service
        {RESOURCETABLES_init, RESOURCETABLES_finalize},    // resource tables
        {CRT_init, nullptr},                               // console device
    },
};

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
