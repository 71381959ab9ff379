#include "platform/posix/terminal/charset.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace posix_console {

namespace {

const iconv_t no_conversion = reinterpret_cast<iconv_t>(-1);

// The first locale variable that is set and not empty, as the C library
// takes them for the character classes.
const char* ctype_locale_name() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

// Letters and digits only, in lower case: "ISO-8859-1" and "iso88591" alike.
std::string folded(std::string_view name) {
    std::string f;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) f += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return f;
}

// The codeset of a locale the C library does not have, read from its name:
// language_TERRITORY.codeset@modifier.
std::string codeset_in_name(std::string_view name) {
    std::size_t at = name.find('@');
    std::string_view modifier = at == std::string_view::npos ? "" : name.substr(at + 1);
    name = name.substr(0, at);
    std::size_t dot = name.find('.');
    if (dot != std::string_view::npos && dot + 1 < name.size()) return std::string(name.substr(dot + 1));
    // A euro locale without a codeset is in ISO 8859-15, as the C library has them.
    if (modifier == "euro") return "ISO-8859-15";
    return "";
}

// The codeset of the locale as the C library has it installed; empty where
// it has not.
std::string installed_codeset() {
    const char* current = setlocale(LC_CTYPE, nullptr);
    std::string saved = current != nullptr ? current : "C";
    if (setlocale(LC_CTYPE, "") == nullptr) return "";
    std::string codeset = nl_langinfo(CODESET);
    // The program's own character classes stay those it started with.
    setlocale(LC_CTYPE, saved.c_str());
    return codeset;
}

bool names_utf8(const std::string& codeset) { return folded(codeset) == "utf8"; }

// The C locale's codeset says nothing of the terminal (a C program passes
// bytes through as they are); the terminal is taken for a UTF-8 one.
bool names_ascii(const std::string& codeset) {
    std::string f = folded(codeset);
    return f == "ansix341968" || f == "ascii" || f == "usascii" || f == "646";
}

// The length of the UTF-8 sequence a lead byte starts (1 for anything else).
std::size_t sequence_length(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Converts the LEFT bytes at IN with CONVERTER as far as they go, appending
// to INTO: true when all are converted, false where a sequence could not be
// (errno EILSEQ, or EINVAL for one cut off at the end).
bool convert(iconv_t converter, char*& in, std::size_t& left, std::string& into) {
    for (;;) {
        char piece[1024];
        char* out = piece;
        std::size_t room = sizeof piece;
        const std::size_t done = iconv(converter, &in, &left, &out, &room);
        into.append(piece, static_cast<std::size_t>(out - piece));
        if (done != static_cast<std::size_t>(-1)) return true;
        if (errno != E2BIG) return false;
    }
}

}  // namespace

std::string locale_codeset() {
    const char* name = ctype_locale_name();
    if (name == nullptr) return "UTF-8";
    // A name that says UTF-8, or the C locale's, settles it: the C library
    // would be asked with a dozen system calls at every start.
    const std::string_view plain = name;
    if (names_utf8(codeset_in_name(plain)) || plain == "C" || plain == "POSIX") return "UTF-8";
    std::string codeset = installed_codeset();
    // Not installed: what its name says, or else the C locale a failed
    // setlocale leaves a program in.
    if (codeset.empty()) codeset = codeset_in_name(name);
    if (codeset.empty() || names_ascii(codeset) || names_utf8(codeset)) return "UTF-8";
    return codeset;
}

TerminalCharset& TerminalCharset::of_locale() {
    static TerminalCharset charset(locale_codeset());
    return charset;
}

TerminalCharset::TerminalCharset(const std::string& codeset) {
    if (names_utf8(codeset)) return;
    from_terminal_ = iconv_open("UTF-8", codeset.c_str());
    to_terminal_ = iconv_open(codeset.c_str(), "UTF-8");
    utf8_ = from_terminal_ == no_conversion || to_terminal_ == no_conversion;
}

std::string_view TerminalCharset::to_utf8(std::string_view bytes) {
    if (utf8_) return bytes;
    cut_off_.append(bytes);
    decoded_.clear();
    char* in = cut_off_.data();
    std::size_t left = cut_off_.size();
    while (left > 0) {
        if (convert(from_terminal_, in, left, decoded_) || errno == EINVAL) break;  // all, or a cut-off character
        decoded_ += "\xEF\xBF\xBD";
        ++in;
        --left;
        iconv(from_terminal_, nullptr, nullptr, nullptr, nullptr);
    }
    cut_off_.erase(0, cut_off_.size() - left);
    return decoded_;
}

void TerminalCharset::from_utf8(std::string& text) {
    if (utf8_ || text.empty()) return;
    std::string encoded;
    encoded.reserve(text.size());
    char* in = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        if (convert(to_terminal_, in, left, encoded)) break;
        // A character the set lacks (or a cut-off one): one cell, one '?'.
        encoded += '?';
        std::size_t skip = std::min(left, sequence_length(static_cast<unsigned char>(*in)));
        in += skip;
        left -= skip;
        iconv(to_terminal_, nullptr, nullptr, nullptr, nullptr);
    }
    // A set with shift states ends in its initial one.
    char piece[16];
    char* out = piece;
    std::size_t room = sizeof piece;
    iconv(to_terminal_, nullptr, nullptr, &out, &room);
    encoded.append(piece, static_cast<std::size_t>(out - piece));
    text.swap(encoded);
}

}  // namespace posix_console
