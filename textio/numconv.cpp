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

// Reads the digits from position pos to N: false at the first character
// that is no digit of the base or that takes the value past max_value, with
// pos at it. (pos is the caller's local: the characters, if 8-bit, could
// otherwise alias the caller's CODE and cost a store and load a digit.)
template <std::uint32_t (*digit)(char16_t), typename Char>
bool read_digits(const Char* s, std::int32_t N, std::uint32_t base, std::uint64_t max_value,
                 std::int32_t& pos, std::uint32_t& value) {
    std::int32_t p = pos;
    std::uint64_t v = 0;
    bool ok = true;
    if (N - p + 1 <= unchecked_digits(base)) {
        // Too few digits to reach the limit: only the digits need checking.
        for (; p <= N; ++p) {
            std::uint32_t u = digit(static_cast<char16_t>(s[p - 1]));
            if (u >= base) {
                ok = false;
                break;
            }
            v = v * base + u;
        }
    } else {
        // In 64 bits, where a value before its last digit is at most
        // 0xFFFFFFFF: a decimal value such as 4294967299 cannot wrap to a
        // small number and pass.
        for (; p <= N; ++p) {
            std::uint32_t u = digit(static_cast<char16_t>(s[p - 1]));
            if (u >= base || v * base + u > max_value) {
                ok = false;
                break;
            }
            v = v * base + u;
        }
    }
    pos = p;
    value = static_cast<std::uint32_t>(v);
    return ok;
}

std::uint32_t any_digit_value(char16_t c) { return digit_value(c); }
// A decimal digit's value, 10 or more for any other character.
std::uint32_t decimal_value(char16_t c) { return static_cast<std::uint32_t>(c) - '0'; }

// The value of a number read in full.
std::int32_t result(std::int32_t DESTSIZE, std::uint32_t value, bool negativ, std::uint32_t base,
                    std::int32_t& CODE) {
    CODE = 0;
    if (negativ) value = 0u - value;
    if (!negativ && base != 10) {
        if (DESTSIZE == 1) return static_cast<std::int8_t>(value);
        if (DESTSIZE == 2) return static_cast<std::int16_t>(value);
    }
    return static_cast<std::int32_t>(value);
}

// Each digit's place value in a decimal number of up to ten digits: the
// digit at index i of d digits counts 10^(d-1-i), at place_value[9 + d - i];
// indexes past the last digit count nothing.
constexpr std::uint64_t place_value[20] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000,
};

// The usual token: a minus or none, then 1 to 10 decimal digits and nothing
// else. Ten fixed steps whatever the length, each adding one digit times its
// place value, so that neither the sign nor the length is a branch that the
// processor must guess (a guess missed costs more than the whole token).
// Every character read lies in the token: a step past its last digit reads
// the last digit again and adds it times 0. False for any other token.
template <typename Char>
[[gnu::always_inline]] inline bool plain_decimal(const Char* s, std::int32_t N, std::int32_t& value) {
    if (N <= 0) return false;
    const std::uint32_t negativ = s[0] == '-';
    const std::int32_t digits = N - static_cast<std::int32_t>(negativ);
    if (digits < 1 || digits > 10) return false;
    std::uint64_t v = 0;
    std::uint32_t largest = 0;
    for (std::int32_t i = 0; i < 10; ++i) {
        const std::int32_t at = i < digits ? i : digits - 1;
        const std::uint32_t d = static_cast<std::uint32_t>(s[negativ + at]) - '0';
        largest = d > largest ? d : largest;
        v += d * place_value[9 + digits - i];
    }
    // A minus allows one more: -2147483648.
    if (largest > 9 || v > 2147483647u + negativ) return false;
    // The magnitude, negated where a minus stands: (v ^ -1) + 1 is -v.
    const std::uint32_t sign = 0u - negativ;
    value = static_cast<std::int32_t>((static_cast<std::uint32_t>(v) ^ sign) + negativ);
    return true;
}

// val_sint_shortstr on N characters at s, for any token.
template <typename Char>
[[gnu::noinline]] std::int32_t convert_in_full(std::int32_t DESTSIZE, const Char* s, std::int32_t N,
                                               std::int32_t& CODE) {
    bool negativ = false;
    std::uint8_t base = 10;
    std::int32_t pos = first_digit(s, N, negativ, base);
    CODE = pos;
    if (pos > N) return 0;
    std::uint32_t value = 0;
    const std::uint32_t decimal_limit = negativ ? 2147483648u : 2147483647u;
    const bool read = base == 10
                          ? read_digits<decimal_value>(s, N, 10, decimal_limit, pos, value)
                          : read_digits<any_digit_value>(s, N, base, 0xFFFFFFFFu, pos, value);
    CODE = pos;
    if (!read) return 0;
    return result(DESTSIZE, value, negativ, base, CODE);
}

// val_sint_shortstr on N characters at s. The rest of the syntax is kept
// out of line: inlined, it would make the usual token pay for its registers.
template <typename Char>
[[gnu::always_inline]] inline std::int32_t convert(std::int32_t DESTSIZE, const Char* s, std::int32_t N,
                                                   std::int32_t& CODE) {
    std::int32_t value;
    if (plain_decimal(s, N, value)) {
        CODE = 0;
        return value;
    }
    return convert_in_full(DESTSIZE, s, N, CODE);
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
