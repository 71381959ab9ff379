// Stand-in until the backtrace service lands: the plain-address lines stay.
#include "runtime/lineinfo.h"

__attribute__((weak)) void LINEINFO_init() {}
__attribute__((weak)) void LINEINFO_finalize() {}
