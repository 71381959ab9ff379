// Console control events (Ctrl+C, Ctrl+Break, the console closing), over
// kernel32. Windows calls its handlers with its own calling convention on a
// thread of their own; one trampoline of that convention hands the event to
// the registered routine.
#include "platform/platform.h"

#include <windows.h>

namespace platform {

namespace {

PHANDLER_ROUTINE registered_routine = nullptr;

::BOOL WINAPI control_trampoline(::DWORD event) {
    const PHANDLER_ROUTINE routine = registered_routine;
    return routine != nullptr ? routine(event) : FALSE;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL bAdd) {
    if (HandlerRoutine == nullptr) return 0;
    if (bAdd) {
        const bool first = registered_routine == nullptr;
        registered_routine = HandlerRoutine;
        return first ? ::SetConsoleCtrlHandler(control_trampoline, TRUE) : 1;
    }
    if (registered_routine != HandlerRoutine) return 0;
    registered_routine = nullptr;
    return ::SetConsoleCtrlHandler(control_trampoline, FALSE);
}

}  // namespace platform
