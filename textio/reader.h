// The steps of the integer reader (textio/reader.cpp): the token it builds,
// reading the next character into it, skipping blanks and line ends, and
// collecting a number's characters.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/text.h"

// The token a read builds: at most 255 16-bit characters.
struct TOKEN {
    std::int32_t LENGTH = 0;
    WIDECHAR CHARS[255] = {};
    std::u16string_view view() const { return {CHARS, static_cast<std::size_t>(LENGTH)}; }
};

bool NEXTCHAR(TEXT& F, TOKEN& S);
bool IGNORESPACES(TEXT& F);
void READNUMERIC(TEXT& F, TOKEN& S);
