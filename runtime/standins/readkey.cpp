// Stand-in until the console device lands (see README.md).
#include "console/crt.h"

WIDECHAR READKEY() { return 13; }  // no wait
