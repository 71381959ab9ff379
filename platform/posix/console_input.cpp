// The console input operations over the standard input when it is a
// terminal: its bytes are decoded into key events. Input from a file or a
// pipe is no console: the operations refuse it, as a console refuses such a
// handle. So is a terminal without cursor addressing, which keeps its own
// line mode (its echo, its editing) and is read line by line. The wait for
// input waits in the input itself, so a program waiting for a key uses no
// processor time.
#include "platform/input_end.h"
#include "platform/platform.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/last_error.h"
#include "platform/posix/terminal/terminal.h"

namespace platform {

namespace {

using posix_console::Terminal;

Terminal* input_of(HANDLE h) {
    if (h == 0 && Terminal::reads_keys(0)) return &Terminal::console();
    posix::set_last_error(ERROR_INVALID_HANDLE);
    return nullptr;
}

}  // namespace

BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode) {
    if (hConsoleHandle == 0 && Terminal::reads_keys(0)) {
        // Keys one by one; the interrupt key raises its signal.
        *lpMode = ENABLE_PROCESSED_INPUT;
        return 1;
    }
    if (hConsoleHandle == 0 && posix::is_terminal(0) && Terminal::is_dumb()) {
        // The terminal's line mode: it echoes and edits, the program gets lines.
        *lpMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
        return 1;
    }
    posix::set_last_error(ERROR_INVALID_HANDLE);
    return 0;
}

BOOL GetNumberOfConsoleInputEvents(HANDLE hConsoleInput, DWORD* lpcNumberOfEvents) {
    Terminal* t = input_of(hConsoleInput);
    if (t == nullptr) return 0;
    *lpcNumberOfEvents = static_cast<DWORD>(t->poll_keys());
    return 1;
}

BOOL ReadConsoleInputW(HANDLE hConsoleInput, INPUT_RECORD* lpBuffer, DWORD nLength,
                       DWORD* lpNumberOfEventsRead) {
    if (lpNumberOfEventsRead != nullptr) *lpNumberOfEventsRead = 0;
    Terminal* t = input_of(hConsoleInput);
    if (t == nullptr) return 0;
    std::size_t n = t->read_keys(lpBuffer, nLength);
    if (lpNumberOfEventsRead != nullptr) *lpNumberOfEventsRead = static_cast<DWORD>(n);
    return 1;
}

void WaitForConsoleInput(HANDLE hConsoleInput) {
    Terminal* t = input_of(hConsoleInput);
    // No key can come from input that is no console's.
    if (t == nullptr) end_of_console_input();
    t->wait_for_input();
}

}  // namespace platform
