// The number syntax: text to a whole number, with the prefixes $, 0x, % and
// & and one sign (textio/numconv.cpp). CODE is 0 when the whole text is a
// number, else the 1-based position at which it stopped being one.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/shortstring.h"

std::int32_t val_sint_widestr(std::int32_t DESTSIZE, std::u16string_view S, std::int32_t& CODE);
std::int32_t val_sint_shortstr(std::int32_t DESTSIZE, const SHORTSTRING& S, std::int32_t& CODE);
std::int32_t INITVAL(const SHORTSTRING& S, bool& NEGATIV, std::uint8_t& BASE);
