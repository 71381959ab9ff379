// The unit table of the test programs that run without the console device:
// the program's table without its last unit, so that a report goes to the
// plain standard output. (These programs have no resource string tables
// either: that entry is empty.)
#include "runtime/lineinfo/lineinfo.h"
#include "runtime/startup.h"
#include "runtime/units.h"

TINITFINALTABLE INITFINAL = {
    3,
    0,
    {
        {SYSINIT_UNIT, SYSFINAL_UNIT},       // base run-time
        {LINEINFO_init, LINEINFO_finalize},  // backtrace service
        {nullptr, nullptr},                  // resource tables
    },
};
