// SHORTSTRING: a length-prefixed string of at most 255 8-bit characters, as
// the backtrace lines, function and source names and number tokens are held.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

struct SHORTSTRING {
    std::uint8_t LENGTH = 0;
    char CHARS[255] = {};

    static constexpr int CAPACITY = 255;

    std::string_view view() const { return {CHARS, LENGTH}; }
    bool empty() const { return LENGTH == 0; }
    void clear() { LENGTH = 0; }

    // Appends as much of S as fits; text beyond 255 characters is cut off.
    void append(std::string_view S) {
        std::size_t room = CAPACITY - LENGTH;
        std::size_t n = S.size() < room ? S.size() : room;
        std::memcpy(CHARS + LENGTH, S.data(), n);
        LENGTH = static_cast<std::uint8_t>(LENGTH + n);
    }
    void append(const SHORTSTRING& S) { append(S.view()); }

    static SHORTSTRING of(std::string_view S) {
        SHORTSTRING r;
        r.append(S);
        return r;
    }
};
