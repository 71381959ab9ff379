// Processed console output (the console write on a terminal): what each
// control character does to the cells and the cursor, wrapping and scrolling.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/screen/processed_output.h"

using namespace posix_console;

namespace {

// One write to a fresh 8 by 3 screen: the text, where the cursor starts, and the rows and cursor
// expected afterwards.
struct Case {
    const char* name;
    std::u16string text;
    int start_x, start_y;
    std::vector<std::u16string> rows;  // the 3 rows of an 8-column screen afterwards
    int cursor_x, cursor_y;
};

// Reads the stored code units rather than the glyphs drawn for them, so a stored 0x01 or ESC can
// be compared as it is.
std::u16string row(const ScreenModel& m, int y) {
    std::u16string s;
    for (int x = 0; x < m.width(); ++x) s += m.at(x, y).ch;
    return s;
}

class Processed : public ::testing::TestWithParam<Case> {};

TEST_P(Processed, CellsAndCursor) {
    const Case& c = GetParam();
    ConsoleScreen s(8, 3, /*terminal_scrolls=*/false);
    s.model.cursor_x = c.start_x;
    s.model.cursor_y = c.start_y;
    write_processed(s, c.text.data(), c.text.size(), 7);
    // Untouched cells are compared too, so a fresh model has to read as blanks.
    for (int y = 0; y < 3; ++y) EXPECT_EQ(row(s.model, y), c.rows[static_cast<std::size_t>(y)]) << "row " << y;
    EXPECT_EQ(s.model.cursor_x, c.cursor_x);
    EXPECT_EQ(s.model.cursor_y, c.cursor_y);
}

// In the tab case the stop after column 2 is column 8, the end of this narrow row, so "c" lands at
// the start of row 1. In the backspace case X replaces b and the cursor goes 2, 1, 0 and then
// stays at 0. ESC takes one cell like a letter and starts no sequence.
INSTANTIATE_TEST_SUITE_P(
    Text, Processed,
    ::testing::Values(
        Case{"plain", u"ab", 0, 0, {u"ab      ", u"        ", u"        "}, 2, 0},
        Case{"crlf", u"ab\r\ncd", 0, 0, {u"ab      ", u"cd      ", u"        "}, 2, 1},
        Case{"line_feed_returns", u"ab\ncd", 0, 0, {u"ab      ", u"cd      ", u"        "}, 2, 1},
        Case{"carriage_return_overwrites", u"abc\rX", 0, 0, {u"Xbc     ", u"        ", u"        "}, 1, 0},
        Case{"backspace_does_not_erase", u"ab\bX\b\b\b", 0, 0, {u"aX      ", u"        ", u"        "}, 0, 0},
        Case{"bell_shows_nothing", u"a\ab", 0, 0, {u"ab      ", u"        ", u"        "}, 2, 0},
        Case{"tab_to_the_next_stop", u"ab\tc", 0, 0, {u"ab      ", u"c       ", u"        "}, 1, 1},
        Case{"wrap_at_the_end", u"abcdefghij", 0, 0, {u"abcdefgh", u"ij      ", u"        "}, 2, 1},
        Case{"scroll_at_the_bottom", u"x\r\nnext", 0, 2, {u"        ", u"x       ", u"next    "}, 4, 2},
        Case{"control_characters_stored", u"\x01\x1b[m", 0, 0, {u"\x01\x1b[m    ", u"        ", u"        "}, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
