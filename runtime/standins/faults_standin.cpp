// Stand-ins until the fault translation lands: no handler, FPU as started.
#include "runtime/system.h"

__attribute__((weak)) void INSTALL_EXCEPTION_HANDLERS() {}
__attribute__((weak)) void REMOVE_EXCEPTION_HANDLERS() {}
__attribute__((weak)) void SYSRESETFPU() {}
