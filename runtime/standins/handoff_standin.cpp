// Stand-ins until the console hand-off lands: no host is offered anything.
#include "runtime/system.h"

__attribute__((weak)) void ZORVOUTPUT() {}
__attribute__((weak)) void release_console_text() {}
