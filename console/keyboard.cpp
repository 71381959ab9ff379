// The keyboard: console key events become single keys. An extended key comes
// as 0 followed by its code; with Alt held, keypad digits type a character by
// its decimal code, delivered when Alt is released.
#include "console/crt_device.h"
#include "runtime/errors.h"

WIDECHAR SCANCODE = 0;
bool SPECIALKEY = false;
bool DOINGNUMCHARS = false;
std::uint16_t DOINGNUMCODE = 0;
bool CHECKEOF = false;

// Ctrl with the keypad and cursor keys, scan codes 71 to 83. Keypad plus
// keeps its own scan code.
const std::uint8_t CTRLKEYPADKEYS[13] = {119, 141, 132, 142, 115, 143, 116,
                                         78,  117, 145, 118, 146, 147};

namespace {

using platform::DWORD;

constexpr DWORD alt_held = platform::RIGHT_ALT_PRESSED | platform::LEFT_ALT_PRESSED;
constexpr DWORD ctrl_held = platform::RIGHT_CTRL_PRESSED | platform::LEFT_CTRL_PRESSED;

// Shift, Ctrl, Alt and the lock keys pressed alone are no key.
bool is_modifier(std::uint8_t virtual_key) {
    switch (virtual_key) {
    case platform::VK_SHIFT:
    case platform::VK_CONTROL:
    case platform::VK_MENU:
    case platform::VK_CAPITAL:
    case platform::VK_NUMLOCK:
    case platform::VK_SCROLL:
        return true;
    default:
        return false;
    }
}

// The digit of a keypad position, or -1. The cursor keys of the separate
// block share these scan codes and count the same.
int keypad_digit(std::uint16_t scan_code) {
    switch (scan_code) {
    case 71: return 7;
    case 72: return 8;
    case 73: return 9;
    case 75: return 4;
    case 76: return 5;
    case 77: return 6;
    case 79: return 1;
    case 80: return 2;
    case 81: return 3;
    case 82: return 0;
    default: return -1;
    }
}

// A key press that is no modifier: makes it the pending key. Returns true
// when a key is ready, false when the press went into an Alt+keypad code or
// is no key.
bool take_press(const platform::KEY_EVENT_RECORD& key) {
    const DWORD state = key.dwControlKeyState;
    // The Escape key is Esc whatever the console makes of it: wine's console
    // in a terminal gives it no character, and Alt with it for an Esc typed
    // twice in quick succession.
    if ((key.wVirtualKeyCode & 0xFF) == platform::VK_ESCAPE) {
        SPECIALKEY = false;
        SCANCODE = 27;
        return true;
    }
    const WIDECHAR ch = key.UnicodeChar;
    const bool extended = ch == 0 || (state & (platform::ENHANCED_KEY | platform::LEFT_ALT_PRESSED));
    const std::uint16_t code =
        extended ? REMAPSCANCODE(key.wVirtualScanCode, static_cast<std::uint16_t>(state)) : 0;
    // An extended code 0 would read as no key pending, and the next key typed
    // would become the code. A key without a scan code (a character typed
    // with no key of its own, such as Alt with a letter the layout lacks) is
    // its character, and one without a character either is no key.
    if (extended && code == 0 && ch == 0) return false;
    if (extended && code != 0) {
        SPECIALKEY = true;
        SCANCODE = code;
    } else if (ch == 9 && (state & platform::SHIFT_PRESSED)) {
        SPECIALKEY = true;  // Shift+Tab
        SCANCODE = 15;
    } else {
        SPECIALKEY = false;
        SCANCODE = ch;
    }
    if (!(state & alt_held)) return true;
    const int digit = keypad_digit(key.wVirtualScanCode);
    if (digit < 0) return true;
    DOINGNUMCHARS = true;
    DOINGNUMCODE = static_cast<std::uint16_t>(DOINGNUMCODE * 10 + digit);
    SPECIALKEY = false;
    SCANCODE = 0;
    return false;
}

// A key release: only the release of Alt ends an Alt+keypad code.
bool take_release(const platform::KEY_EVENT_RECORD& key) {
    if ((key.wVirtualKeyCode & 0xFF) != platform::VK_MENU || !DOINGNUMCHARS || DOINGNUMCODE == 0) {
        return false;
    }
    SPECIALKEY = false;
    SCANCODE = DOINGNUMCODE;
    DOINGNUMCHARS = false;
    DOINGNUMCODE = 0;
    return true;
}

DWORD waiting_events(platform::HANDLE h) {
    DWORD count = 0;  // stays 0 where the handle is no console
    platform::GetNumberOfConsoleInputEvents(h, &count);
    return count;
}

// The next character of a standard input that is no console is the key.
bool text_key_pressed() {
    WIDECHAR key = 0;
    do {
        if (!next_text_key(key)) return false;
    } while (key == 0);  // a character 0 would read as an extended key: no key
    SPECIALKEY = false;
    SCANCODE = key;
    return true;
}

}  // namespace

bool KEYPRESSED() {
    // While a key is pending, events stay queued in the console.
    if (SCANCODE != 0) return true;
    if (!device.console_keyboard) return text_key_pressed();
    const platform::HANDLE h = INPUT.HANDLE;
    for (DWORD count = waiting_events(h); count > 0; count = waiting_events(h)) {
        platform::INPUT_RECORD event = {};  // a failed read leaves no event type
        DWORD read = 0;
        platform::ReadConsoleInputW(h, &event, 1, &read);
        if (event.EventType != platform::KEY_EVENT) continue;  // mouse, focus, menu, size
        const platform::KEY_EVENT_RECORD& key = event.Event.KeyEvent;
        if (key.bKeyDown) {
            if (is_modifier(static_cast<std::uint8_t>(key.wVirtualKeyCode))) continue;
            if (take_press(key)) return true;
        } else if (take_release(key)) {
            return true;
        }
    }
    return false;
}

WIDECHAR READKEY() {
    while (!KEYPRESSED()) {
        // No key can come any more from input that is no console and has
        // ended: a read past the end of the input.
        if (!device.console_keyboard) HANDLEERROR(100);
        platform::WaitForConsoleInput(INPUT.HANDLE);
    }
    if (SPECIALKEY) {
        // The code stays pending for the next call.
        SPECIALKEY = false;
        return 0;
    }
    const WIDECHAR key = SCANCODE;
    SCANCODE = 0;
    return key;
}

std::uint16_t REMAPSCANCODE(std::uint16_t SCAN, std::uint16_t CTRLKEYSTATE) {
    enum Column { none, shift, ctrl, alt };
    Column column = none;
    if (CTRLKEYSTATE & alt_held) {
        column = alt;
    } else if (CTRLKEYSTATE & ctrl_held) {
        column = ctrl;
    } else if (CTRLKEYSTATE & platform::SHIFT_PRESSED) {
        column = shift;
    }

    const std::uint16_t same = SCAN;
    switch (SCAN) {
    case 2: case 3: case 4: case 5: case 6: case 7:  // top row 1 to 0, minus, equals
    case 8: case 9: case 10: case 11: case 12: case 13:
        return column == alt ? SCAN + 118 : same;
    case 15:  // Tab
        return column == ctrl ? 148 : same;
    case 28:  // Enter
        return column == alt ? 166 : same;
    case 53:  // slash
        return column == ctrl ? 149 : column == alt ? 164 : same;
    case 55:  // keypad star
        return column == ctrl ? 150 : same;
    case 59: case 60: case 61: case 62: case 63:  // F1 to F10
    case 64: case 65: case 66: case 67: case 68:
        switch (column) {
        case shift: return SCAN + 25;
        case ctrl: return SCAN + 35;
        case alt: return SCAN + 45;
        default: return same;
        }
    case 71: case 72: case 73: case 74: case 75: case 76: case 77:  // keypad and cursor block
    case 78: case 79: case 80: case 81: case 82: case 83:
        if (column == ctrl) return CTRLKEYPADKEYS[SCAN - 71];
        // Under Alt, keypad minus, 5 and plus keep their scan codes.
        if (column == alt && SCAN != 74 && SCAN != 76 && SCAN != 78) {
            return SCAN + 80;
        }
        return same;
    case 87: case 88: {  // F11, F12
        const std::uint16_t f11 = column == shift ? 135 : column == ctrl ? 137 : column == alt ? 139 : 133;
        return f11 + (SCAN - 87);
    }
    default:
        return same;
    }
}
