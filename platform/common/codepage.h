// The ANSI code page of the builds that have no Windows underneath (native
// and the memory backend): ISO 8859-1, where every byte is the character of
// the same number. ASCII passes unchanged; a character beyond U+00FF has no
// byte and becomes '?', which is never a digit, sign or prefix of the number
// syntax. CP_UTF8 is UTF-8, with a lone surrogate written as U+FFFD.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform::codepage {

// UTF-16 surrogates: the two halves of a code point beyond U+FFFF.
inline bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline bool is_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDFFF; }
inline char32_t code_point_of_pair(char16_t high, char16_t low) {
    return 0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{low} - 0xDC00);
}
inline char16_t high_surrogate_of(char32_t code_point) {
    return static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
}
inline char16_t low_surrogate_of(char32_t code_point) {
    return static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
}

int to_wide(UINT CodePage, const char* src, int cb, WCHAR* dst, int cch);
// The UTF-8 form of a zero-ended 16-bit string (a file name).
std::string utf8_of(const WCHAR* zero_ended);

// Appends the UTF-8 form of one code point.
void append_utf8(char32_t code_point, std::string& out);

int to_bytes(UINT CodePage, const WCHAR* src, int cch, char* dst, int cb, const char* default_char,
             BOOL* used_default);

}  // namespace platform::codepage
