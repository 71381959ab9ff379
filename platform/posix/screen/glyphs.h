// What the terminal is sent for one screen cell. Every glyph is a printable
// character one column wide, so that neither typed nor stored data can reach
// the terminal as a control character or start an escape sequence.
#pragma once

#include <string>

#include "platform/common/codepage.h"

namespace posix_console {

// The code point drawn for a cell holding one UTF-16 code unit on its own:
// 0 as a blank, 1 to 31 and 127 as the classic console glyphs (smiley, heart,
// note, arrows, house...), C1 controls (128 to 159), surrogates, non-characters
// and characters the terminal would draw zero or two columns wide as U+FFFD.
char32_t cell_glyph(char16_t unit);

// How a surrogate pair held in two neighbouring cells is drawn.
struct PairGlyph {
    char32_t glyph;    // drawn in the first cell
    bool covers_both;  // the glyph is two columns wide and fills the second cell too
};
PairGlyph pair_glyph(char32_t code_point);

// Width classes of the terminal's font; the tables cover the common blocks.
bool is_wide(char32_t code_point);
bool is_zero_width(char32_t code_point);

using platform::codepage::append_utf8;
using platform::codepage::code_point_of_pair;
using platform::codepage::is_high_surrogate;
using platform::codepage::is_low_surrogate;
using platform::codepage::is_surrogate;

}  // namespace posix_console
