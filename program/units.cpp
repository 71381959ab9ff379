// The unit table: the units this program is made of, in the order of their
// start-up and finalisation. The run-time walks it (runtime/units.cpp).
#include "program/units.h"

#include "console/crt.h"
#include "runtime/lineinfo/lineinfo.h"
#include "runtime/startup.h"
#include "runtime/units.h"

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
