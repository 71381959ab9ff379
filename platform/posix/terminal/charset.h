// The character set the terminal is read and written in: the locale's, as
// line-oriented programs take it (LC_ALL, then LC_CTYPE, then LANG). The
// console's text is Unicode; the key decoder reads UTF-8 and the renderer
// writes it, so a terminal in another character set has its bytes turned
// into UTF-8 before they reach the decoder, and the rendered bytes turned
// from UTF-8 into its set before they are sent.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace posix_console {

// The codeset the locale gives the terminal, as iconv names it; "UTF-8"
// where no locale variable is set, where the locale is the C (or POSIX)
// locale, or where the locale is not installed and its name names no codeset.
std::string locale_codeset();

class TerminalCharset {
public:
    // The locale's character set, decided on first use; UTF-8 also where
    // iconv does not know the locale's codeset.
    static TerminalCharset& of_locale();

    bool is_utf8() const { return utf8_; }

    // The bytes the terminal sent, as UTF-8: a byte that is no character of
    // the set becomes U+FFFD, a character cut off at the end waits for the
    // rest. The view lasts until the next call.
    std::string_view to_utf8(std::string_view bytes);

    // Rendered UTF-8 in the terminal's set, in place: a character the set
    // lacks becomes '?', one cell as the character was.
    void from_utf8(std::string& text);

private:
    explicit TerminalCharset(const std::string& codeset);

    bool utf8_ = true;
    iconv_t from_terminal_ = reinterpret_cast<iconv_t>(-1);
    iconv_t to_terminal_ = reinterpret_cast<iconv_t>(-1);
    std::string cut_off_;  // the start of a character whose rest has not come
    std::string decoded_;
};

}  // namespace posix_console
