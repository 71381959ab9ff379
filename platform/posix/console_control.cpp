// Console control events on a terminal. Ctrl+C and Ctrl+Break are no console
// events here but the terminal's signals (SIGINT, SIGQUIT), which put the
// terminal back and end the program by that signal (terminal/signals.cpp),
// as a shell expects of a program on its terminal. A registered routine is
// therefore never called.
#include "platform/platform.h"

namespace platform {

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL) {
    return HandlerRoutine != nullptr;
}

}  // namespace platform
