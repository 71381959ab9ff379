// An independent model of the number syntax, for checking val_sint_widestr.
// It works on a std::string with searches and a wide accumulator instead of
// walking positions with 32-bit limits, so that a slip in the run-time's
// bounds arithmetic does not repeat itself here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace number_syntax_model {

struct Outcome {
    std::int32_t value;
    std::int32_t code;  // 0, or the 1-based position where conversion stopped
};

// The native ANSI code page is ISO 8859-1: characters up to U+00FF are their
// own byte, anything else becomes '?'.
inline std::string to_latin1(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

// The value of one digit character in BASE, or -1 when it is none.
inline int digit_in_base(char c, unsigned base) {
    static constexpr std::string_view digits = "0123456789abcdef";
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    std::size_t d = digits.find(lower);
    if (d == std::string_view::npos || d >= base) return -1;
    return static_cast<int>(d);
}

inline Outcome convert(std::int32_t destsize, std::u16string_view wide) {
    if (wide.size() > 255) return {0, 256};
    const std::string t = to_latin1(wide);
    const std::int32_t n = static_cast<std::int32_t>(t.size());

    std::size_t i = t.find_first_not_of("\t ");
    if (i == std::string::npos) return {0, n + 1};

    bool negative = false;
    if (t[i] == '-' || t[i] == '+') {
        negative = t[i] == '-';
        ++i;
    }

    unsigned base = 10;
    std::string_view rest = std::string_view(t).substr(i);
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        i += 2;
    } else if (!rest.empty()) {
        switch (rest.front()) {
            case '$': base = 16; ++i; break;
            case '%': base = 2; ++i; break;
            case '&': base = 8; ++i; break;
        }
    }
    if (i >= t.size()) return {0, n + 1};

    // Leading zeros go, except the last character of all.
    std::size_t first = t.find_first_not_of('0', i);
    if (first == std::string::npos) first = t.size() - 1;
    i = first;

    // The loop stops as soon as the limit is passed, so the accumulator never
    // holds more than 0xFFFFFFFF * 16 + 15: 64 bits are wide enough, on every
    // build.
    const std::uint64_t limit = base != 10 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint64_t magnitude = 0;
    for (std::size_t k = i; k < t.size(); ++k) {
        int d = digit_in_base(t[k], base);
        const std::int32_t position = static_cast<std::int32_t>(k) + 1;
        if (d < 0) return {0, position};
        magnitude = magnitude * base + static_cast<unsigned>(d);
        if (magnitude > limit) return {0, position};
    }

    std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
    if (negative) pattern = ~pattern + 1;
    std::int64_t value = pattern >= 0x80000000u ? std::int64_t{pattern} - 0x100000000 : pattern;
    if (!negative && base != 10 && destsize == 1) value = static_cast<std::int8_t>(pattern & 0xFF);
    if (!negative && base != 10 && destsize == 2) value = static_cast<std::int16_t>(pattern & 0xFFFF);
    return {static_cast<std::int32_t>(value), 0};
}

}  // namespace number_syntax_model
