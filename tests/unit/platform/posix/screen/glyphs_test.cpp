// The glyph table: every 16-bit cell content is drawn as one printable
// character, so no cell can send the terminal a control code.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/screen/glyphs.h"

using namespace posix_console;

namespace {

// Walks the full 16-bit range, so lone surrogates, unassigned units and combining marks are
// covered along with the letters.
TEST(Glyphs, NoCellContentIsDrawnAsAControlCharacter) {
    // The counter is wider than char16_t because a 16-bit one would wrap from 0xFFFF to 0 and the
    // loop would not end.
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        unsigned g = cell_glyph(static_cast<char16_t>(u));
        ASSERT_GE(g, 0x20u) << u;
        ASSERT_NE(g, 0x7Fu) << u;
        ASSERT_FALSE(g >= 0x80 && g <= 0x9F) << u;
        ASSERT_FALSE(g >= 0xD800 && g <= 0xDFFF) << u;
        // A cell is one column, so a glyph taking two columns or none would shift the rest of its
        // row.
        ASSERT_FALSE(is_wide(g) || is_zero_width(g)) << u;
    }
}

TEST(Glyphs, ClassicConsoleGlyphs) {
    struct {
        char16_t unit;
        char32_t glyph;
    } const table[] = {
        {0, U' '},        {1, U'\u263A'},   {2, U'\u263B'},  {3, U'\u2665'},  {7, U'\u2022'},
        {8, U'\u25D8'},   {9, U'\u25CB'},   {10, U'\u25D9'}, {13, U'\u266A'}, {27, U'\u2190'},
        {31, U'\u25BC'},  {127, U'\u2302'}, {0x85, U'\uFFFD'}, {0x9B, U'\uFFFD'},
        {0xD800, U'\uFFFD'}, {0xDFFF, U'\uFFFD'}, {0x4E2D, U'\uFFFD'}, {0x0301, U'\uFFFD'},
        {0x202E, U'\uFFFD'}, {0xFFFF, U'\uFFFD'}, {u'A', U'A'},   {0xE9, U'\u00E9'},
        {0x416, U'\u0416'},
    };
    // Both sides are compared as numbers, so a failure shows code points.
    for (const auto& row : table) EXPECT_EQ(unsigned(cell_glyph(row.unit)), unsigned(row.glyph)) << unsigned(row.unit);
}

TEST(Glyphs, PairsOutsideTheFirstPlane) {
    EXPECT_EQ(unsigned(pair_glyph(0x20BB7).glyph), 0x20BB7u);
    // covers_both tells whether the glyph fills the cells of both surrogate halves; a narrow one
    // such as 0x1D400 leaves the second cell over.
    EXPECT_TRUE(pair_glyph(0x20BB7).covers_both);
    EXPECT_TRUE(pair_glyph(0x1F600).covers_both);
    EXPECT_FALSE(pair_glyph(0x1D400).covers_both);  // mathematical bold A
    EXPECT_EQ(unsigned(pair_glyph(0xE0041).glyph), 0xFFFDu);    // a tag character
    EXPECT_EQ(unsigned(pair_glyph(0x10FFFF).glyph), 0xFFFDu);
}

TEST(Glyphs, Utf8) {
    std::string s;
    // One code point for each UTF-8 length, one to four bytes, all appended to the same string.
    for (char32_t cp : {U'A', U'\u00E9', U'\u263A', U'\U0001F600'}) append_utf8(cp, s);
    EXPECT_EQ(s, "A\xC3\xA9\xE2\x98\xBA\xF0\x9F\x98\x80");
}

}  // namespace
