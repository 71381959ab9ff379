// Stand-in until the console device lands: INPUT and OUTPUT stay on the
// plain handles.
#include "console/crt.h"

__attribute__((weak)) void CRT_init() {}
