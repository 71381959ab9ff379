// Stand-in until the backtrace service lands (see README.md).
#include "runtime/lineinfo.h"

void LINEINFO_init() {}  // the plain-address lines stay
