/*
 * Chooses the code point drawn for a screen cell, from one UTF-16 unit or from a code point that
 * fills two cells. Both ways in look the value up in the same two range tables by binary search
 * and fall back to one replacement glyph where drawing it would break the column grid. They differ
 * on wide characters: a lone unit has a single column to fill, so a wide one is replaced, while a
 * pair keeps it and reports the width. Nothing here holds state, so calls may come in any order.
 */
#include "platform/posix/screen/glyphs.h"

#include <algorithm>
#include <iterator>

namespace posix_console {

namespace {

// The glyphs the classic PC console font shows for the codes 0 to 31.
constexpr char32_t control_glyphs[32] = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
constexpr char32_t delete_glyph = U'\u2302';  // the house of code 127
constexpr char32_t replacement_glyph = U'\uFFFD';

// Both ends belong to the range, so a single character has first equal to last. Tables of these
// must stay in ascending order without overlaps, because in_ranges searches them by halving.
struct Range {
    char32_t first;
    char32_t last;
};

// East Asian wide and fullwidth characters and the wide emoji.
constexpr Range wide_ranges[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F2FF}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks, format characters (bidirectional controls included) and
// other characters drawn with no width of their own.
constexpr Range zero_width_ranges[] = {
    {0x00AD, 0x00AD},   {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},
    {0x05BF, 0x05BF},   {0x05C1, 0x05C2},   {0x05C4, 0x05C5},   {0x05C7, 0x05C7},
    {0x0600, 0x0605},   {0x0610, 0x061A},   {0x061C, 0x061C},   {0x064B, 0x065F},
    {0x0670, 0x0670},   {0x06D6, 0x06DD},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8},
    {0x06EA, 0x06ED},   {0x070F, 0x070F},   {0x0711, 0x0711},   {0x0730, 0x074A},
    {0x07A6, 0x07B0},   {0x0900, 0x0903},   {0x093A, 0x094F},   {0x0951, 0x0957},
    {0x0962, 0x0963},   {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},
    {0x1160, 0x11FF},   {0x180B, 0x180F},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},   {0x20D0, 0x20FF},
    {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x1D167, 0x1D169}, {0x1D173, 0x1D182}, {0xE0000, 0xE0FFF},
};

template <std::size_t N>
bool in_ranges(const Range (&ranges)[N], char32_t cp) {
    // Finds the first range that starts after cp, so only the one before it can hold cp. For
    // 0x2615 that is 0x2614 to 0x2615, a hit; 0x2616 lands on the same range and fails the check
    // of its end.
    auto it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                               [](char32_t value, const Range& r) { return value < r.first; });
    // A cp below the first range, such as a Latin letter in the wide table, has no range before it
    // to look at.
    return it != std::begin(ranges) && cp <= std::prev(it)->last;
}

bool is_noncharacter(char32_t cp) {
    // The mask drops the plane and the lowest bit, so the last two code points of each plane
    // match: 0x1FFFE and 0x1FFFF both give 0xFFFE.
    return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

}  // namespace

bool is_wide(char32_t code_point) { return in_ranges(wide_ranges, code_point); }

bool is_zero_width(char32_t code_point) { return in_ranges(zero_width_ranges, code_point); }

char32_t cell_glyph(char16_t unit) {
    // The tests go upwards and each relies on those before it; this one also keeps the table index
    // within 0 to 31.
    if (unit < 32) return control_glyphs[unit];
    if (unit < 127) return unit;
    if (unit == 127) return delete_glyph;
    if (unit < 160) return replacement_glyph;
    if (is_surrogate(unit) || is_noncharacter(unit) || is_wide(unit) || is_zero_width(unit))
        return replacement_glyph;
    return unit;
}

PairGlyph pair_glyph(char32_t code_point) {
    // The replacement is one column wide, hence false: draw_pair then puts a blank in the second
    // cell. A wide 0x1F600 gives true instead.
    if (is_noncharacter(code_point) || is_zero_width(code_point)) return {replacement_glyph, false};
    return {code_point, is_wide(code_point)};
}


}  // namespace posix_console
