// Stand-in until the console device lands (see README.md).
#include "console/crt.h"

void CRT_init() {}  // INPUT and OUTPUT stay on the plain handles
