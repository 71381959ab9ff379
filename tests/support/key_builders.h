// Key events as a keyboard sends them, for any console whose input events
// are Windows key events: a key pressed and let go, runs of them one after
// another, and Alt+keypad character entry. The Console parameter says how
// one event is made: its Record type and Record key(down, virtual key, scan
// code, character, control key state).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace key_builders {

// The control key state of the left Alt key held.
constexpr std::uint32_t left_alt = 0x0002;

template <class Console>
struct KeyBuilders {
    using Keys = std::vector<typename Console::Record>;

    // A key pressed and let go.
    static Keys tap(std::uint16_t vk, std::uint16_t scan, char16_t ch, std::uint32_t state = 0) {
        return {Console::key(true, vk, scan, ch, state), Console::key(false, vk, scan, ch, state)};
    }

    static Keys join(std::initializer_list<Keys> parts) {
        Keys all;
        for (const Keys& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    // A keypad digit key tapped (keypad keys give no character while Alt is
    // down).
    static Keys keypad_digit(int digit, std::uint32_t state) {
        static constexpr std::uint16_t scan[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
        return tap(std::uint16_t(0x60 + digit), scan[digit], 0, state);
    }

    // Alt held while keypad digits are typed, then let go. Every event
    // carries LOCKS (Num Lock, say); Alt's press and the digits carry ALT
    // too.
    static Keys alt_code(const std::vector<int>& digits, std::uint32_t alt = left_alt,
                         std::uint32_t locks = 0) {
        constexpr std::uint16_t alt_key = 0x12, alt_scan = 56;  // VK_MENU and its scan code
        Keys keys = {Console::key(true, alt_key, alt_scan, 0, alt | locks)};
        for (int digit : digits) keys = join({keys, keypad_digit(digit, alt | locks)});
        keys.push_back(Console::key(false, alt_key, alt_scan, 0, locks));
        return keys;
    }
};

}  // namespace key_builders
