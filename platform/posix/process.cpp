// Ending the process.
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/terminal/terminal.h"

namespace platform {

void ExitProcess(UINT uExitCode) {
    // The terminal is left as it was found, whichever way the program ends.
    posix_console::Terminal::finish();
    ::_exit(static_cast<int>(uExitCode));
}

}  // namespace platform
