// The calling thread's last OS error, in Windows numbering, for the posix
// backend's operations.
#pragma once

#include "platform/platform.h"

namespace platform::posix {

void set_last_error(DWORD code);
// Records errno as the Windows error code that means the same.
void set_last_error_from_errno();

}  // namespace platform::posix
