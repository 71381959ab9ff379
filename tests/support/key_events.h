// Key events as a keyboard sends them, for the tests and fuzz targets that
// type at the memory console: a key pressed and let go, runs of them one
// after another, and Alt+keypad character entry.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/memory/memory_platform.h"

namespace key_events {

using Keys = std::vector<platform::INPUT_RECORD>;

// A key pressed and let go.
inline Keys tap(platform::WORD vk, platform::WORD scan, platform::WCHAR ch, platform::DWORD state = 0) {
    return {memory_platform::key_event(true, vk, scan, ch, state),
            memory_platform::key_event(false, vk, scan, ch, state)};
}

inline Keys join(std::initializer_list<Keys> parts) {
    Keys all;
    for (const Keys& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A keypad digit key tapped (keypad keys give no character while Alt is down).
inline Keys keypad_digit(int digit, platform::DWORD state) {
    static constexpr platform::WORD scan[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    return tap(platform::WORD(0x60 + digit), scan[digit], 0, state);
}

// Alt held while keypad digits are typed, then let go: the digits carry ALT
// and LOCKS (Num Lock, say), Alt's release nothing.
inline Keys alt_code(const std::vector<int>& digits, platform::DWORD alt = platform::LEFT_ALT_PRESSED,
                     platform::DWORD locks = 0) {
    Keys keys = {memory_platform::key_event(true, platform::VK_MENU, 56, 0, alt)};
    for (int digit : digits) {
        const Keys typed = keypad_digit(digit, alt | locks);
        keys.insert(keys.end(), typed.begin(), typed.end());
    }
    keys.push_back(memory_platform::key_event(false, platform::VK_MENU, 56, 0, 0));
    return keys;
}

// The events queued as the console's input, in order.
inline void queue(const Keys& keys) {
    for (const platform::INPUT_RECORD& event : keys) memory_platform::queue_event(event);
}

}  // namespace key_events
