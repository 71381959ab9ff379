// Stand-in until the console hand-off lands (see README.md).
#include "runtime/system.h"

void ZORVOUTPUT() {}
