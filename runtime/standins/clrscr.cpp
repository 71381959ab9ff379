// Stand-in until the console device lands (see README.md).
#include "console/crt.h"

void CLRSCR() {}
