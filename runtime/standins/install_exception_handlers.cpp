// Stand-in until the fault translation lands (see README.md).
#include "runtime/system.h"

void INSTALL_EXCEPTION_HANDLERS() {}
