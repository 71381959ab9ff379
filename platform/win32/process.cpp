// Ending the process.
#include "platform/platform.h"

#include <windows.h>

namespace platform {

void ExitProcess(UINT uExitCode) { ::ExitProcess(uExitCode); }

}  // namespace platform
