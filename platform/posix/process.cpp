// Ending the process.
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/deferred_signals.h"
#include "platform/posix/line_ends.h"
#include "platform/posix/terminal/terminal.h"

namespace platform {

void ExitProcess(UINT uExitCode) {
    // A carriage return that ended the last text to a file or a pipe.
    posix::write_waiting_carriage_returns();
    // The terminal is left as it was found, whichever way the program ends.
    posix_console::Terminal::finish();
    // A signal that came since the last wait ends the process now.
    posix::honour_deferred_signals();
    ::_exit(static_cast<int>(uExitCode));
}

}  // namespace platform
