// The number syntax: optional blanks, one sign, a base prefix ("$" 16, "%" 2,
// "&" 8, "0x" 16) and digits, within 32-bit limits.
#include "platform/platform.h"
#include "textio/text.h"

namespace {

std::uint32_t digit_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    return 16;
}

}  // namespace

std::int32_t INITVAL(const SHORTSTRING& S, bool& NEGATIV, std::uint8_t& BASE) {
    const std::int32_t N = S.LENGTH;
    auto at = [&](std::int32_t pos) { return S.CHARS[pos - 1]; };  // positions count from 1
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

std::int32_t val_sint_shortstr(std::int32_t DESTSIZE, const SHORTSTRING& S, std::int32_t& CODE) {
    bool negativ = false;
    std::uint8_t base = 10;
    CODE = INITVAL(S, negativ, base);
    const std::int32_t N = S.LENGTH;
    if (CODE > N) return 0;
    const std::uint32_t max_prev = 0xFFFFFFFFu / base;
    const std::uint64_t max_new = base != 10 ? 0xFFFFFFFFu : negativ ? 2147483648u : 2147483647u;
    std::uint32_t value = 0;
    for (; CODE <= N; ++CODE) {
        std::uint32_t u = digit_value(S.CHARS[CODE - 1]);
        // The new value is compared in 64 bits: in 32 bits a decimal value
        // such as 4294967299 would wrap to a small number and pass.
        if (u >= base || value > max_prev || std::uint64_t{value} * base + u > max_new) return 0;
        value = value * base + u;
    }
    CODE = 0;
    if (negativ) value = 0u - value;
    if (!negativ && base != 10) {
        if (DESTSIZE == 1) return static_cast<std::int8_t>(value);
        if (DESTSIZE == 2) return static_cast<std::int16_t>(value);
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t val_sint_widestr(std::int32_t DESTSIZE, std::u16string_view S, std::int32_t& CODE) {
    if (S.size() > 255) {
        CODE = 256;
        return 0;
    }
    SHORTSTRING converted;
    if (!S.empty()) {
        char bytes[255 * 4];
        int n = platform::WideCharToMultiByte(platform::CP_ACP, 0, S.data(),
                                              static_cast<int>(S.size()), bytes, sizeof bytes,
                                              nullptr, nullptr);
        converted.append(std::string_view(bytes, n > 0 ? n : 0));
    }
    return val_sint_shortstr(DESTSIZE, converted, CODE);
}
