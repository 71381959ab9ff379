// The console input operations over the standard input when it is a
// terminal: its bytes are decoded into key events. Input from a file or a
// pipe is no console: the operations refuse it, as a console refuses such a
// handle. The pause between polls for a key waits in the input itself, so a
// program waiting for a key uses no processor time.
#include <time.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/last_error.h"
#include "platform/posix/terminal.h"
#include "platform/posix/terminal_input.h"
#include "platform/posix/terminal_state.h"

namespace platform {

namespace {

posix_console::Terminal* input_of(HANDLE h) {
    if (h == 0 && posix_terminal_reads_keys(0)) return &posix_console::console_terminal();
    posix::set_last_error(ERROR_INVALID_HANDLE);
    return nullptr;
}

}  // namespace

BOOL GetNumberOfConsoleInputEvents(HANDLE hConsoleInput, DWORD* lpcNumberOfEvents) {
    posix_console::Terminal* t = input_of(hConsoleInput);
    if (t == nullptr) return 0;
    posix_console::read_available_input(*t, 0);
    posix_console::show_screen_unless_keys_wait(*t);
    *lpcNumberOfEvents = static_cast<DWORD>(t->decoder.events.size());
    t->polled_empty = t->decoder.events.empty();
    return 1;
}

BOOL ReadConsoleInputW(HANDLE hConsoleInput, INPUT_RECORD* lpBuffer, DWORD nLength,
                       DWORD* lpNumberOfEventsRead) {
    if (lpNumberOfEventsRead != nullptr) *lpNumberOfEventsRead = 0;
    posix_console::Terminal* t = input_of(hConsoleInput);
    if (t == nullptr) return 0;
    t->polled_empty = false;
    if (nLength == 0) return 1;
    posix_console::show_screen_unless_keys_wait(*t);
    DWORD n = 0;
    lpBuffer[n].EventType = KEY_EVENT;
    lpBuffer[n++].Event.KeyEvent = posix_console::next_key_event(*t);
    while (n < nLength && !t->decoder.events.empty()) {
        lpBuffer[n].EventType = KEY_EVENT;
        lpBuffer[n++].Event.KeyEvent = t->decoder.events.front();
        t->decoder.events.pop_front();
    }
    if (lpNumberOfEventsRead != nullptr) *lpNumberOfEventsRead = n;
    return 1;
}

void Sleep(DWORD dwMilliseconds) {
    posix_console::Terminal* t = posix_console::started_terminal();
    if (t != nullptr && t->polled_empty && t->decoder.events.empty()) {
        // A pause between polls for a key: wait until input arrives (or the
        // short wait after an Esc ends), then let the caller poll again.
        t->polled_empty = false;
        posix_console::show_screen(*t);
        if (posix_console::input_exhausted(*t)) posix_console::input_has_ended(*t);
        posix_console::read_available_input(*t, -1);
        posix_console::show_screen(*t);
        return;
    }
    timespec pause{static_cast<time_t>(dwMilliseconds / 1000),
                   static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
