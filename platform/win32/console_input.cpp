// The console input operations on Windows and the wait for console input.
//
// The wait blocks in a read of the console input until the next event
// arrives, so that a program waiting at a prompt costs no processor time. It
// cannot wait on the handle itself: under wine, once the terminal of the
// console is gone (its pseudo-terminal closed while the program ignores the
// hang-up signal), a wait on the input handle never ends, and counting,
// peeking at and reading no events from the input still succeed and find
// nothing; only a read that would wait fails (ERROR_INVALID_HANDLE), at once
// and ever after. So the waiting read is the one console operation that
// tells that the input has ended. The event it takes is kept here and handed
// out first by the next count and read, so the key wait sees every event, in
// order, exactly as if it had stayed in the queue.
#include "platform/input_end.h"
#include "platform/platform.h"  // before windows.h, whose macros would clobber our constants

#include <windows.h>

#include "platform/win32/gathered_output.h"

namespace platform {

namespace {

::HANDLE to_os(HANDLE h) { return reinterpret_cast<::HANDLE>(h); }

INPUT_RECORD from_os(const ::INPUT_RECORD& os) {
    INPUT_RECORD r = {};
    r.EventType = os.EventType;
    switch (os.EventType) {
    case KEY_EVENT: {
        const ::KEY_EVENT_RECORD& k = os.Event.KeyEvent;
        r.Event.KeyEvent = KEY_EVENT_RECORD{k.bKeyDown,        k.wRepeatCount, k.wVirtualKeyCode,
                                            k.wVirtualScanCode, static_cast<WCHAR>(k.uChar.UnicodeChar),
                                            k.dwControlKeyState};
        break;
    }
    case MOUSE_EVENT: {
        const ::MOUSE_EVENT_RECORD& m = os.Event.MouseEvent;
        r.Event.MouseEvent = MOUSE_EVENT_RECORD{COORD{m.dwMousePosition.X, m.dwMousePosition.Y},
                                                m.dwButtonState, m.dwControlKeyState, m.dwEventFlags};
        break;
    }
    case WINDOW_BUFFER_SIZE_EVENT:
        r.Event.WindowBufferSizeEvent.dwSize =
            COORD{os.Event.WindowBufferSizeEvent.dwSize.X, os.Event.WindowBufferSizeEvent.dwSize.Y};
        break;
    case MENU_EVENT:
        r.Event.MenuEvent.dwCommandId = os.Event.MenuEvent.dwCommandId;
        break;
    case FOCUS_EVENT:
        r.Event.FocusEvent.bSetFocus = os.Event.FocusEvent.bSetFocus;
        break;
    default:
        break;
    }
    return r;
}

// The event the wait took from the console and no read has handed out.
struct WaitedEvent {
    bool taken = false;
    ::INPUT_RECORD event = {};
};
WaitedEvent waited;

}  // namespace

BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode) {
    ::DWORD mode = 0;
    if (!::GetConsoleMode(to_os(hConsoleHandle), &mode)) return 0;
    *lpMode = mode;
    return 1;
}

BOOL GetNumberOfConsoleInputEvents(HANDLE hConsoleInput, DWORD* lpcNumberOfEvents) {
    send_gathered_output();  // what the screen shows before a key is waited for
    ::DWORD count = 0;
    if (!::GetNumberOfConsoleInputEvents(to_os(hConsoleInput), &count)) return 0;
    *lpcNumberOfEvents = count + (waited.taken ? 1 : 0);
    return 1;
}

BOOL ReadConsoleInputW(HANDLE hConsoleInput, INPUT_RECORD* lpBuffer, DWORD nLength,
                       DWORD* lpNumberOfEventsRead) {
    send_gathered_output();  // what the screen shows before a key is waited for
    if (waited.taken && nLength > 0) {
        // The oldest event; the rest stay queued for the next read.
        waited.taken = false;
        lpBuffer[0] = from_os(waited.event);
        *lpNumberOfEventsRead = 1;
        return 1;
    }
    // The key wait reads one event at a time: no more than a few are asked
    // for at once, and a read may return fewer than asked.
    ::INPUT_RECORD os[16];
    const ::DWORD want = nLength < 16 ? nLength : 16;
    ::DWORD read = 0;
    if (!::ReadConsoleInputW(to_os(hConsoleInput), os, want, &read)) return 0;
    for (::DWORD i = 0; i < read; ++i) lpBuffer[i] = from_os(os[i]);
    *lpNumberOfEventsRead = read;
    return 1;
}

// A key wait on input that is no console could never end: no key can come.
// As on the other platforms, that wait is over like a read past the end of
// the input: the registered handler (run-time error 100), else exit 100. So
// is a wait on a console whose input has ended.
void WaitForConsoleInput(HANDLE hConsoleInput) {
    send_gathered_output();  // what the screen shows while a key is waited for
    const ::HANDLE h = to_os(hConsoleInput);
    ::DWORD count = 0;
    if (!::GetNumberOfConsoleInputEvents(h, &count)) end_of_console_input();
    if (waited.taken || count > 0) return;
    ::DWORD read = 0;
    if (!::ReadConsoleInputW(h, &waited.event, 1, &read)) end_of_console_input();
    waited.taken = read == 1;
}

}  // namespace platform
