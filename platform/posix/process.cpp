// Ending the process.
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

void ExitProcess(UINT uExitCode) { ::_exit(static_cast<int>(uExitCode)); }

}  // namespace platform
