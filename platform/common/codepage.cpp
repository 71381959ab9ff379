/*
 * Converts text between bytes and 16-bit units, by way of UTF-8 for CP_UTF8 and one byte per unit
 * for any other code page value. The two platform entry points drop their flags argument and hand
 * the rest to to_wide and to_bytes. Those two share one convention: a negative source length means
 * zero-ended, a destination size of 0 asks for the length needed, and a short destination receives
 * what fits. No state is kept between calls.
 */
#include "platform/common/codepage.h"

#include <cstring>
#include <string>

namespace platform::codepage {

namespace {

// Decodes UTF-8 into UTF-16; a malformed byte becomes U+FFFD.
std::u16string utf8_to_utf16(const unsigned char* s, int n) {
    std::u16string out;
    int i = 0;
    while (i < n) {
        unsigned c = s[i];
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // A sequence cut off by the end of the input fails here, before its missing bytes would be
        // read.
        bool ok = extra >= 0 && i + extra < n;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
        // following bytes. The shift must stay behind ok, since extra can be -1.
        std::uint32_t cp = ok ? (extra == 0 ? c : c & (0x3Fu >> extra)) : 0;
        for (int k = 1; ok && k <= extra; ++k) {
            ok = (s[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Only one byte is skipped on failure, so the bytes after a bad lead are decoded afresh:
        // C3 41 gives U+FFFD and then "A".
        if (!ok || cp > 0x10FFFF || is_surrogate(cp)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            out.push_back(high_surrogate_of(cp));
            out.push_back(low_surrogate_of(cp));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16_to_utf8(const WCHAR* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        char32_t cp = s[i];
        if (is_high_surrogate(cp) && i + 1 < n && is_low_surrogate(s[i + 1])) {
            // D83D DE00 joins to U+1F600, which append_utf8 writes as F0 9F 98 80.
            cp = code_point_of_pair(s[i], s[i + 1]);
            ++i;
        } else if (is_surrogate(cp)) {
            cp = 0xFFFD;
        }
        append_utf8(cp, out);
    }
    return out;
}

}  // namespace

void append_utf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int to_wide(UINT CodePage, const char* src, int cb, WCHAR* dst, int cch) {
    // The ending zero is counted and converted too, so "A" with -1 yields 2.
    if (cb < 0) cb = static_cast<int>(std::strlen(src)) + 1;
    if (CodePage != CP_UTF8) {
        // One byte, one character: no buffer in between.
        if (cch == 0) return cb;  // the size a caller would need
        int n = cb < cch ? cb : cch;
        for (int i = 0; i < n; ++i) dst[i] = static_cast<unsigned char>(src[i]);
        return n;
    }
    std::u16string wide = utf8_to_utf16(reinterpret_cast<const unsigned char*>(src), cb);
    int n = static_cast<int>(wide.size());
    if (cch == 0) return n;
    // The result is then the count written, not the full length; only a call with cch 0 tells
    // that.
    if (n > cch) n = cch;
    std::memcpy(dst, wide.data(), n * sizeof(WCHAR));
    return n;
}

int to_bytes(UINT CodePage, const WCHAR* src, int cch, char* dst, int cb, const char* default_char,
             BOOL* used_default) {
    if (cch < 0) {
        cch = 0;
        while (src[cch] != 0) ++cch;
        ++cch;
    }
    // Cleared before the size query returns, and set only while bytes are written, so a query or a
    // CP_UTF8 conversion reports 0.
    if (used_default != nullptr) *used_default = 0;
    if (CodePage != CP_UTF8) {
        if (cb == 0) return cch;
        int n = cch < cb ? cch : cb;
        for (int i = 0; i < n; ++i) {
            if (src[i] <= 0xFF) {
                dst[i] = static_cast<char>(src[i]);
            } else {
                dst[i] = default_char != nullptr ? *default_char : '?';
                if (used_default != nullptr) *used_default = 1;
            }
        }
        return n;
    }
    std::string bytes = utf16_to_utf8(src, cch);
    int n = static_cast<int>(bytes.size());
    if (cb == 0) return n;
    if (n > cb) n = cb;
    std::memcpy(dst, bytes.data(), n);
    return n;
}

// The ending zero stays out of the result, unlike to_bytes with a negative length.
std::string utf8_of(const WCHAR* zero_ended) {
    int length = 0;
    while (zero_ended[length] != 0) ++length;
    return utf16_to_utf8(zero_ended, length);
}

}  // namespace platform::codepage

namespace platform {

int MultiByteToWideChar(UINT CodePage, DWORD, const char* lpMultiByteStr, int cbMultiByte,
                        WCHAR* lpWideCharStr, int cchWideChar) {
    return codepage::to_wide(CodePage, lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD, const WCHAR* lpWideCharStr, int cchWideChar,
                        char* lpMultiByteStr, int cbMultiByte, const char* lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
    return codepage::to_bytes(CodePage, lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte,
                              lpDefaultChar, lpUsedDefaultChar);
}

}  // namespace platform
