// Key events as a keyboard sends them, for the tests and fuzz targets that
// type at the memory console (the builders of tests/support/key_builders.h
// over its input records), and their queueing as the console's input.
#pragma once

#include <vector>

#include "platform/memory/memory_platform.h"
#include "tests/support/key_builders.h"

namespace key_events {

struct MemoryConsole {
    using Record = platform::INPUT_RECORD;
    static Record key(bool down, platform::WORD vk, platform::WORD scan, platform::WCHAR ch,
                      platform::DWORD state) {
        return memory_platform::key_event(down, vk, scan, ch, state);
    }
};

using Builders = key_builders::KeyBuilders<MemoryConsole>;
using Keys = Builders::Keys;

inline Keys tap(platform::WORD vk, platform::WORD scan, platform::WCHAR ch, platform::DWORD state = 0) {
    return Builders::tap(vk, scan, ch, state);
}

inline Keys join(std::initializer_list<Keys> parts) { return Builders::join(parts); }

inline Keys keypad_digit(int digit, platform::DWORD state) { return Builders::keypad_digit(digit, state); }

inline Keys alt_code(const std::vector<int>& digits, platform::DWORD alt = platform::LEFT_ALT_PRESSED,
                     platform::DWORD locks = 0) {
    return Builders::alt_code(digits, alt, locks);
}

// The events queued as the console's input, in order.
inline void queue(const Keys& keys) {
    for (const platform::INPUT_RECORD& event : keys) memory_platform::queue_event(event);
}

}  // namespace key_events
