// Console control events on the memory backend: nothing raises one; the
// registered routine is kept for a test to call.
#include "platform/memory/memory_process.h"

namespace {

platform::PHANDLER_ROUTINE registered_routine = nullptr;

}  // namespace

namespace platform {

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL bAdd) {
    if (HandlerRoutine == nullptr) return 0;
    if (bAdd) {
        registered_routine = HandlerRoutine;
        return 1;
    }
    if (registered_routine != HandlerRoutine) return 0;
    registered_routine = nullptr;
    return 1;
}

}  // namespace platform

namespace memory_platform {

platform::PHANDLER_ROUTINE installed_console_ctrl_handler() { return registered_routine; }

void reset_console_control() { registered_routine = nullptr; }

}  // namespace memory_platform
