// The key decoder asking the terminal above it.
#include "platform/posix/terminal/terminal.h"
