// The terminal's window on the console's screen buffer: after any resize the
// terminal shows exactly the window (the buffer's top-left part, moved just
// far enough to keep the cursor in sight, blanks beyond the buffer) and
// nothing of what it showed before.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/posix/screen/console_screen.h"
#include "platform/posix/screen/glyphs.h"
#include "platform/posix/screen/processed_output.h"
#include "screen_output.h"
#include "vterm_screen.h"

using namespace posix_console;

namespace {

// The terminal of the given size shows the buffer's cells from (left, top)
// on, blanks beyond the buffer, and the cursor where the buffer has it.
::testing::AssertionResult shows_window(const VtermScreen& t, int columns, int rows, const ScreenModel& m,
                                        int left, int top) {
    // Stops at the first cell that differs and names it, so a failure points at one place.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const int bx = left + x, by = top + y;
            // The bounds test comes first because a window larger than the buffer, or moved,
            // reaches cells the model does not have; those must be blanks.
            const char32_t want = m.contains(bx, by) ? cell_glyph(m.at(bx, by).ch) : U' ';
            if (t.glyph(x, y) != want)
                return ::testing::AssertionFailure() << "terminal cell " << x << "," << y << " shows "
                                                     << unsigned(t.glyph(x, y)) << ", not " << unsigned(want);
            VTermScreenCell c = t.cell(x, y);
            // Colours are checked only for blanks beyond the buffer and for cells whose low
            // attribute byte is 7; for other attributes just the glyph is compared.
            const bool default_colours = !m.contains(bx, by) || (m.at(bx, by).attr & 0xFF) == 7;
            if (default_colours && !(VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_DEFAULT_BG(&c.bg)))
                return ::testing::AssertionFailure() << "terminal cell " << x << "," << y << " not in default colours";
        }
    // The model's cursor is in buffer coordinates: at column 19 with the window starting at 10,
    // the terminal must have it in column 9.
    if (t.cursor().col != m.cursor_x - left || t.cursor().row != m.cursor_y - top)
        return ::testing::AssertionFailure() << "cursor at " << t.cursor().col << "," << t.cursor().row;
    return ::testing::AssertionSuccess();
}

// Writes with attribute 7, the one shows_window expects in the terminal's default colours.
void type(ConsoleScreen& s, std::u16string_view text) { write_processed(s, text.data(), text.size(), 7); }

struct WindowCase {
    const char* name;
    int columns, rows;           // the terminal after the resize
    std::u16string_view typed;   // written at the cursor of a 20x6 buffer
    // With the cursor beyond the edge, the window moves until the cursor is in its last column or
    // row. Typing 16 characters from column 3 ends at 19, so a width of 10 gives left = 19 - 9 =
    // 10; in "smaller both ways" the cursor ends at 12,2, which gives 12 - 7 = 5 and 2 - 1 = 1.
    int left, top;               // the window then shown
};

// The buffer holds numbered rows; the typed text ends where the cursor is.
const WindowCase window_cases[] = {
    {"narrower: the window follows the cursor right", 10, 6, u"0123456789abcdef", 10, 0},
    {"narrower, cursor in sight: the left part", 10, 6, u"0123", 0, 0},
    {"shorter: the cursor's row at the bottom", 20, 3, u"\r\n\r\n\r\nxy", 0, 1},
    {"smaller both ways", 8, 2, u"\r\n\r\n0123456789ab", 5, 1},
    {"larger: blanks beyond the buffer", 30, 9, u"0123456789abcdefgh", 0, 0},
    {"wider and shorter", 30, 2, u"\r\n\r\n\r\n\r\n\r\nend", 0, 4},
};

TEST(TerminalWindow, ResizedTerminalShowsTheWindowAndNothingElse) {
    for (const WindowCase& c : window_cases) {
        SCOPED_TRACE(c.name);
        ConsoleScreen s(20, 6);
        VtermScreen t(20, 6);
        // Numbered rows make a window that is off by one row show up as a wrong digit.
        for (int y = 0; y < 6; ++y) {
            std::u16string row = u"row " + std::u16string(1, static_cast<char16_t>(u'0' + y)) + u" .........";
            s.model.write_characters(0, y, row.data(), row.size());
        }
        // Brings the terminal level with the model, so that the resize below starts from a screen
        // full of old text.
        t.feed(render(s));
        s.model.cursor_x = 3;
        s.model.cursor_y = 0;
        type(s, c.typed);
        t.feed(render(s));
        // The terminal keeps what it showed where it can; all of it must go.
        t.resize(c.columns, c.rows);
        // Written behind the screen's back: the model knows nothing of these marks or of the moved
        // cursor, so only a full repaint after the resize can remove them.
        t.feed("\x1b[1;1H#####\x1b[3;2H%%%%%%%%%%%%%%%%%%%%%%%%%%%%%");
        s.resize_terminal(c.columns, c.rows);
        t.feed(render(s));
        Rect w = s.window();
        EXPECT_EQ(w.left, c.left);
        EXPECT_EQ(w.top, c.top);
        EXPECT_TRUE(shows_window(t, c.columns, c.rows, s.model, c.left, c.top));
    }
}

TEST(TerminalWindow, BackAtTheBufferSizeScrollsAsTheTerminalAgain) {
    ConsoleScreen s(10, 4);
    VtermScreen t(10, 4);
    s.resize_terminal(6, 3);
    t.resize(6, 3);
    // Five lines in a buffer of four rows push the a out. The cursor ends in row 3, so a terminal
    // of three rows shows the buffer from row 1 on.
    type(s, u"a\r\nb\r\nc\r\nd\r\ne");
    std::string narrow = render(s);
    t.feed(narrow);
    EXPECT_TRUE(shows_window(t, 6, 3, s.model, 0, 1));
    t.resize(10, 4);
    s.resize_terminal(10, 4);
    t.feed(render(s));
    EXPECT_TRUE(shows_window(t, 10, 4, s.model, 0, 0));
    // The cursor is in the bottom row, so this line feed scrolls the buffer while terminal and
    // buffer have the same size again.
    type(s, u"\r\nf");
    std::string scrolled = render(s);
    t.feed(scrolled);
    EXPECT_TRUE(shows_window(t, 10, 4, s.model, 0, 0));
    EXPECT_NE(scrolled.find('\n'), std::string::npos) << "the terminal scrolls with the buffer";
}

TEST(TerminalWindow, RandomWritesAndResizesAlwaysShowTheWindow) {
    const std::u16string alphabet = u"abcXYZ 0123456789-:>\r\n\b\t";
    // 7 is listed twice so that more cells fall under the default-colour check.
    const std::uint16_t attrs[] = {7, 7, 0x1E, 0x70, 0x4F};
    for (unsigned seed = 1; seed <= 30; ++seed) {
        // The generator's sequence is fixed by the standard, and pick uses a plain remainder, so
        // the seed and step in a failure message reproduce it.
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        // Widths run from 5 to 34 and heights from 2 to 11. The scroll below needs at least two
        // rows, or its rectangle from row 1 on would be empty.
        const int w = 5 + pick(30), h = 2 + pick(10);
        ConsoleScreen s(w, h);
        int columns = w, rows = h;
        VtermScreen t(w, h);
        for (int step = 0; step < 120; ++step) {
            std::u16string text;
            for (int n = 1 + pick(w); n > 0; --n) text += alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))];
            switch (pick(6)) {
            case 0:
                // One time in three the width returns to the buffer's, and likewise the height, so
                // the equal size keeps coming back among smaller and larger ones.
                columns = pick(3) == 0 ? w : 3 + pick(2 * w);
                rows = pick(3) == 0 ? h : 1 + pick(2 * h);
                t.resize(columns, rows);
                s.resize_terminal(columns, rows);
                break;
            case 1:
                s.model.cursor_x = pick(w);
                s.model.cursor_y = pick(h);
                break;
            case 2:
                s.model.fill_attribute(pick(w), pick(h), static_cast<std::size_t>(pick(w * h)), attrs[pick(5)]);
                break;
            case 3:
                s.scroll(Rect{0, 1, w - 1, h - 1}, nullptr, 0, 0, Cell{});
                break;
            default:
                write_processed(s, text.data(), text.size(), attrs[pick(5)]);
            }
            t.feed(render(s));
            Rect win = s.window();
            // Ends the test at the first mismatch, since each later step builds on the same
            // screen.
            ASSERT_TRUE(shows_window(t, columns, rows, s.model, win.left, win.top))
                << "seed " << seed << " step " << step << " buffer " << w << "x" << h << " terminal "
                << columns << "x" << rows;
        }
    }
}

}  // namespace
