// The number syntax: optional blanks, one sign, a base prefix ("$" 16, "%" 2,
// "&" 8, "0x" 16) and digits, within 32-bit limits.
#include "textio/numconv.h"

#include "platform/platform.h"

namespace {

template <typename Char>
std::uint32_t digit_value(Char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    return 16;
}

// INITVAL on N characters at s, for both character sizes.
template <typename Char>
std::int32_t first_digit(const Char* s, std::int32_t N, bool& NEGATIV, std::uint8_t& BASE) {
    auto at = [s](std::int32_t pos) { return s[pos - 1]; };  // positions count from 1
    std::int32_t pos = 1;
    while (pos <= N && (at(pos) == 9 || at(pos) == ' ')) ++pos;
    NEGATIV = false;
    if (pos <= N && at(pos) == '-') {
        NEGATIV = true;
        ++pos;
    } else if (pos <= N && at(pos) == '+') {
        ++pos;
    }
    BASE = 10;
    if (pos <= N) {
        switch (at(pos)) {
            case '$': BASE = 16; ++pos; break;
            case '%': BASE = 2; ++pos; break;
            case '&': BASE = 8; ++pos; break;
            case '0':
                if (pos < N && (at(pos + 1) == 'x' || at(pos + 1) == 'X')) {
                    BASE = 16;
                    pos += 2;
                }
                break;
        }
    }
    // Leading zeros go, but never the token's last character.
    while (pos < N && at(pos) == '0') ++pos;
    return pos;
}

// The most digits in each base that can never exceed the limit: 9 decimal
// digits stay below 2147483647, 8 hexadecimal, 10 octal and 32 binary ones
// below 4294967295.
std::int32_t unchecked_digits(std::uint32_t base) {
    switch (base) {
        case 10: return 9;
        case 16: return 8;
        case 8: return 10;
        default: return 32;
    }
}

// val_sint_shortstr on N characters at s.
template <typename Char>
std::int32_t convert(std::int32_t DESTSIZE, const Char* s, std::int32_t N, std::int32_t& CODE) {
    bool negativ = false;
    std::uint8_t base = 10;
    CODE = first_digit(s, N, negativ, base);
    if (CODE > N) return 0;
    std::uint32_t value = 0;
    if (N - CODE + 1 <= unchecked_digits(base)) {
        // Too few digits to reach the limit: only the digits need checking.
        for (; CODE <= N; ++CODE) {
            std::uint32_t u = digit_value(s[CODE - 1]);
            if (u >= base) return 0;
            value = value * base + u;
        }
    } else {
        const std::uint32_t max_prev = 0xFFFFFFFFu / base;
        const std::uint64_t max_new = base != 10 ? 0xFFFFFFFFu : negativ ? 2147483648u : 2147483647u;
        for (; CODE <= N; ++CODE) {
            std::uint32_t u = digit_value(s[CODE - 1]);
            // The new value is compared in 64 bits: in 32 bits a decimal value
            // such as 4294967299 would wrap to a small number and pass.
            if (u >= base || value > max_prev || std::uint64_t{value} * base + u > max_new) return 0;
            value = value * base + u;
        }
    }
    CODE = 0;
    if (negativ) value = 0u - value;
    if (!negativ && base != 10) {
        if (DESTSIZE == 1) return static_cast<std::int8_t>(value);
        if (DESTSIZE == 2) return static_cast<std::int16_t>(value);
    }
    return static_cast<std::int32_t>(value);
}

bool is_ascii(std::u16string_view s) {
    for (char16_t c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::int32_t INITVAL(const SHORTSTRING& S, bool& NEGATIV, std::uint8_t& BASE) {
    return first_digit(S.CHARS, S.LENGTH, NEGATIV, BASE);
}

std::int32_t val_sint_shortstr(std::int32_t DESTSIZE, const SHORTSTRING& S, std::int32_t& CODE) {
    return convert(DESTSIZE, S.CHARS, S.LENGTH, CODE);
}

std::int32_t val_sint_widestr(std::int32_t DESTSIZE, std::u16string_view S, std::int32_t& CODE) {
    if (S.size() > 255) {
        CODE = 256;
        return 0;
    }
    // 7-bit ASCII passes the code page conversion unchanged, so a token read
    // as it stands gives the converted token's result when it is all ASCII.
    // A number read in full is; only a failure needs the conversion, if some
    // character beyond ASCII could turn into a digit, sign or prefix there.
    const auto n = static_cast<std::int32_t>(S.size());
    const std::int32_t value = convert(DESTSIZE, S.data(), n, CODE);
    if (CODE == 0 || is_ascii(S)) return value;
    char bytes[255 * 4];
    int converted = platform::WideCharToMultiByte(platform::CP_ACP, 0, S.data(), n, bytes, sizeof bytes,
                                                  nullptr, nullptr);
    // Only the first 255 characters count.
    converted = converted < 0 ? 0 : converted > 255 ? 255 : converted;
    return convert(DESTSIZE, bytes, converted, CODE);
}
