// The unit table: the order of start-up and finalisation of the units a
// program is made of. The program supplies the table (INITFINAL); the
// run-time walks it.
#pragma once

#include <cstdint>

#include "runtime/linkage.h"

struct TINITFINALREC {
    TPROCEDURE INITPROC;
    TPROCEDURE FINALPROC;
};
struct TINITFINALTABLE {
    std::int32_t TABLECOUNT;
    std::int32_t INITCOUNT;
    TINITFINALREC PROCS[4];
};
extern TINITFINALTABLE INITFINAL;

RTL_CHECK void INITIALIZEUNITS();
RTL_CHECK void FINALIZEUNITS();
