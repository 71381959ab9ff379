// The renderer: the bytes it sends for model operations, and, for long random
// runs of operations, that a terminal emulator fed with them shows exactly the
// model's cells, colours and cursor and never receives a raw control code.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/posix/screen/console_screen.h"
#include "platform/posix/screen/glyphs.h"
#include "platform/posix/screen/processed_output.h"
#include "screen_output.h"
#include "vterm_screen.h"

using namespace posix_console;

namespace {

// Sets characters and then attributes over the same run, leaving no cell with only half its
// content known. The tests place the cursor themselves.
void write(ConsoleScreen& s, int x, int y, std::u16string_view text, std::uint16_t attr = 7) {
    s.model.write_characters(x, y, text.data(), text.size());
    s.model.fill_attribute(x, y, text.size(), attr);
}

// A screen whose terminal is known to show blanks in the default colours
// with the cursor at the top left, as after a clear.
ConsoleScreen known_blank_screen(int width, int height) {
    ConsoleScreen s(width, height);
    s.model.fill_character(0, 0, static_cast<std::size_t>(width * height), u' ');
    s.model.fill_attribute(0, 0, static_cast<std::size_t>(width * height), 7);
    // The bytes are dropped on purpose. After this render the blanks count as shown, so a test's
    // next render returns only what its own changes need.
    render(s);
    return s;
}

// Every byte below 32 is CR, LF, BS or the ESC of one of the sequences the
// renderer is documented to use; no C1 code, DEL or surrogate is sent.
::testing::AssertionResult only_known_sequences(const std::string& out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto b = static_cast<unsigned char>(out[i]);
        // A sequence is ESC, [, then digits and semicolons, then one final letter from the list.
        // For "\x1b[8Cx" j starts at the 8 and stops at the C.
        if (b == 0x1B) {
            if (i + 1 >= out.size() || out[i + 1] != '[')
                return ::testing::AssertionFailure() << "ESC not followed by [ at " << i;
            std::size_t j = i + 2;
            while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
            if (j >= out.size() || std::string("HGABCDKJm").find(out[j]) == std::string::npos)
                return ::testing::AssertionFailure() << "unexpected sequence at " << i;
            // Leaves i on the final letter, and the loop's own step moves to the byte after the
            // sequence.
            i = j;
        } else if (b == '\r' || b == '\n' || b == '\b') {
        } else if (b < 0x20 || b == 0x7F) {
            return ::testing::AssertionFailure() << "raw control byte " << int(b) << " at " << i;
        } else if (b >= 0x80) {
            // n is the number of continuation bytes, and the mask 0x3F >> n keeps the payload bits
            // of the lead byte. For E2 98 BA n is 2, the lead gives 2, and the two following bytes
            // bring it to 0x98 and then 0x263A.
            int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
            char32_t cp = b & (0x3F >> n);
            for (int k = 1; k <= n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(out[i + k]) & 0x3F);
            // Looks at the decoded value, since a byte from 0x80 to 0x9F is ordinary inside a
            // longer UTF-8 sequence and only a code point in that range is a C1 control.
            if ((cp >= 0x80 && cp <= 0x9F) || (cp >= 0xD800 && cp <= 0xDFFF))
                return ::testing::AssertionFailure() << "code point " << unsigned(cp) << " sent";
            i += static_cast<std::size_t>(n);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(Renderer, DialogueTextGoesOutAsPlainText) {
    ConsoleScreen s(40, 5);
    // Gives the renderer the terminal's cursor position, so the first output needs no absolute
    // move. The colours are still unknown, which is why the first bytes expected are a colour
    // reset.
    s.start_at(0, 0);
    write(s, 0, 0, u"Vvedi 1 element :>");
    // The prompt has 18 characters, so the cursor already stands here once the text is sent and no
    // move follows it.
    s.model.cursor_x = 18;
    EXPECT_EQ(render(s), "\x1b[mVvedi 1 element :>");
    write(s, 18, 0, u"5");
    s.model.cursor_x = 19;
    EXPECT_EQ(render(s), "5");
    s.model.cursor_x = 0;
    s.model.cursor_y = 1;
    EXPECT_EQ(render(s), "\r\n");
    // With nothing changed since the last render, not even the cursor, no byte may go out.
    EXPECT_EQ(render(s), "");
}

TEST(Renderer, BackspaceEchoIsThreeBytes) {
    ConsoleScreen s = known_blank_screen(20, 3);
    write(s, 0, 0, u"12");
    s.model.cursor_x = 2;
    EXPECT_EQ(render(s), "12");
    s.model.set_cell(1, 0, Cell{u' ', 7});
    s.model.cursor_x = 1;
    // The cursor steps back from column 2 to 1, the blank erases the digit and carries it to 2
    // again, and the second backspace returns it to 1.
    EXPECT_EQ(render(s), "\b \b");
}

TEST(Renderer, KnownBlanksAreSentAgainRatherThanSkippedWithASequence) {
    ConsoleScreen s = known_blank_screen(20, 3);
    write(s, 0, 0, u"5");
    write(s, 2, 0, u"3");
    s.model.cursor_x = 4;
    // Columns 1 and 3 were not written here but are known to be blank in the current colours, so a
    // one-byte space moves over each. The last space brings the cursor to column 4.
    EXPECT_EQ(render(s), "5 3 ");
    write(s, 12, 0, u"x");  // far away a sequence is shorter
    s.model.cursor_x = 13;
    EXPECT_EQ(render(s), "\x1b[8Cx");
}

TEST(Renderer, ColoursChangeOnlyWhereTheAttributeChanges) {
    ConsoleScreen s(20, 3);
    s.start_at(0, 0);
    write(s, 0, 0, u"ab", 0x1E);
    write(s, 2, 0, u"cd", 0x1E);
    write(s, 4, 0, u"e", 0x107);  // bits above the colours do not change the look
    s.model.cursor_x = 5;
    // In 0x1E the low four bits, 14, are bright yellow, sent as 93, and the next four, 1, are
    // blue, sent as 44. The leading 0 clears colours not yet known. Both writes share one colour
    // sequence, and 0x107 goes back to the default colours because its low byte is 7.
    EXPECT_EQ(render(s), "\x1b[0;93;44mabcd\x1b[me");
    write(s, 0, 1, u"x", 0x70);
    s.model.cursor_x = 1;
    s.model.cursor_y = 1;
    // No leading 0 this time: the terminal is known to be in its default colours after the "e".
    EXPECT_EQ(render(s), "\r\n\x1b[30;47mx");
}

TEST(Renderer, WholeScreenScrollIsALineFeedOnTheBottomRow) {
    ConsoleScreen s = known_blank_screen(10, 3);
    write(s, 0, 2, u"abc");
    s.model.cursor_y = 2;
    s.model.cursor_x = 3;
    render(s);
    // The corners are inclusive: rows 1 and 2 at full width move to the top left, which shifts the
    // whole screen up by one row.
    ASSERT_TRUE(s.scroll(Rect{0, 1, 9, 2}, nullptr, 0, 0, Cell{u' ', 7}));
    s.model.cursor_x = 0;
    // The line feed on the bottom row makes the terminal scroll by itself, and the carriage return
    // takes the cursor from column 3 to 0. "abc" is not sent again because the terminal moved it
    // along.
    EXPECT_EQ(render(s), "\n\r");
    EXPECT_EQ(s.model.at(0, 1).ch, u'a');
}

// Text written on the bottom row just before the screen scrolls goes out
// before the line feed, as a plain stream of lines would: no move back up.
TEST(Renderer, LinesWrittenAtTheBottomGoOutAsTextAndLineFeeds) {
    ConsoleScreen s = known_blank_screen(10, 3);
    VtermScreen t(10, 3);
    s.model.cursor_y = 2;
    // Takes the cursor to the bottom row on both sides first. These bytes reach the terminal but
    // stay out of the text compared below.
    t.feed(render(s));
    std::string all;
    for (std::u16string line : {u"one", u"two two", u"three"}) {
        write(s, 0, 2, line);
        ASSERT_TRUE(s.scroll(Rect{0, 1, 9, 2}, nullptr, 0, 0, Cell{u' ', 7}));
        s.model.cursor_x = 0;
        all += render(s);
    }
    // Each pass adds one line and one scroll. After three passes "one" has left the top, "two two"
    // is on row 0, "three" on row 1, and the bottom row is blank.
    EXPECT_EQ(all, "one\n\rtwo two\n\rthree\n\r");
    t.feed(all);
    EXPECT_EQ(t.row(0, 10), U"two two   ");
    EXPECT_EQ(t.row(1, 10), U"three     ");
    EXPECT_EQ(t.row(2, 10), U"          ");
    EXPECT_EQ(s.model.at(0, 1).ch, u't');
}

// A line's blanks between words go out as blanks where that is shorter than
// a cursor move (and in other colours as text); blanks after its last word
// are not sent at all; past a non-ASCII glyph the column is set.
TEST(Renderer, BlanksOfALineAtTheBottomGoOutAsBlanksOrAMove) {
    // A line written on the bottom row, its attribute, and the exact bytes expected once it has
    // been scrolled up.
    struct Case {
        std::u16string_view line;
        std::uint16_t attr;
        const char* bytes;
    };
    // The limit is a gap of four: three blanks are shorter than "\x1b[7G", but four take as many
    // bytes as the sequence, and then the move is sent. The column in G counts from 1, so the c in
    // column 6 needs 7. With 0x1E the blanks carry a background colour and cannot be skipped.
    const Case cases[] = {
        {u"a b", 7, "a b\n\r"},
        {u"ab   cd", 7, "ab   cd\n\r"},
        {u"ab    cd", 7, "ab\x1b[7Gcd\n\r"},
        {u"ab cd   ", 7, "ab cd\n\r"},
        {u"  ab", 7, "  ab\n\r"},
        {u"ab    cd", 0x1E, "\x1b[93;44mab    cd\x1b[m\n\r"},
        {u"x\u00e9 y", 7, "x\u00e9\x1b[4Gy\n\r"},
    };
    for (const Case& c : cases) {
        ConsoleScreen s = known_blank_screen(20, 3);
        s.model.cursor_y = 2;
        // Renders the cursor move to the bottom row and drops it, so the bytes compared below
        // start with the line itself.
        render(s);
        write(s, 0, 2, c.line, c.attr);
        ASSERT_TRUE(s.scroll(Rect{0, 1, 19, 2}, nullptr, 0, 0, Cell{u' ', 7}));
        s.model.cursor_x = 0;
        EXPECT_EQ(render(s), c.bytes) << std::string(c.line.begin(), c.line.end());
    }
}

TEST(Renderer, ScrollOfPartOfTheScreenIsDrawnNotScrolled) {
    ConsoleScreen s = known_blank_screen(10, 3);
    VtermScreen t(10, 3);
    write(s, 6, 0, u"top");
    write(s, 0, 2, u"abcdefgh");
    t.feed(render(s));
    // Only columns 0 to 4 move. "abcde" goes from row 2 to row 1, while "fgh" stays behind in
    // columns 5 to 7 and "top" is not touched. A line feed would move all of them, so the cells
    // have to be drawn.
    ASSERT_TRUE(s.scroll(Rect{0, 1, 4, 2}, nullptr, 0, 0, Cell{u' ', 7}));
    // The result is checked on the terminal and not byte by byte, so the renderer is free to
    // choose how it draws the change.
    t.feed(render(s));
    EXPECT_EQ(t.row(0, 10), U"      top ");
    EXPECT_EQ(t.row(1, 10), U"abcde     ");
    EXPECT_EQ(t.row(2, 10), U"     fgh  ");
}

TEST(Renderer, ClearingAnUnknownScreenErasesIt) {
    // Without start_at the terminal's cursor, colours and content are all unknown, so the output
    // has to set the position and the colours before it erases.
    ConsoleScreen s(10, 4);
    // 40 is the whole 10 by 4 screen. Both the attribute and the character of every cell are set,
    // which lets one erase stand for all of them.
    s.model.fill_attribute(0, 0, 40, 7);
    s.model.fill_character(0, 0, 40, u' ');
    EXPECT_EQ(render(s), "\x1b[H\x1b[m\x1b[J");
}

TEST(Renderer, BlankedLineTailIsErased) {
    ConsoleScreen s = known_blank_screen(20, 3);
    write(s, 0, 0, u"abcdefgh");
    s.model.cursor_x = 8;
    render(s);
    s.model.fill_character(0, 0, 8, u' ');
    s.model.cursor_x = 0;
    // Erasing to the end of the row is right here because columns 8 to 19 were blank in the same
    // colours already, and it is shorter than eight spaces.
    EXPECT_EQ(render(s), "\r\x1b[K");
}

TEST(Renderer, TextThenABlankedTailIsTextAndAnErase) {
    ConsoleScreen s = known_blank_screen(20, 3);
    write(s, 0, 0, u"abcdefghij");
    s.model.cursor_x = 10;
    render(s);
    write(s, 0, 0, u"XY        ");
    s.model.cursor_x = 2;
    // The erase leaves the cursor after "XY", which is where the model has it, so no further move
    // is needed.
    EXPECT_EQ(render(s), "\rXY\x1b[K");
}

TEST(Renderer, ControlCharactersAreGlyphsPlacedByColumn) {
    ConsoleScreen s = known_blank_screen(20, 3);
    write(s, 0, 0, u"\x01\x1b\x7f\x9b");
    s.model.cursor_x = 4;
    // Each of these glyphs is followed by an absolute column, counted from 1, so the next cell
    // does not depend on how far the terminal moved for the glyph. The last one, column 5, is the
    // model's cursor_x of 4.
    EXPECT_EQ(render(s), "\u263A\x1b[2G\u2190\x1b[3G\u2302\x1b[4G\uFFFD\x1b[5G");
}

TEST(Renderer, SurrogatePairIsOneWideGlyphOverTwoCells) {
    ConsoleScreen s = known_blank_screen(20, 3);
    write(s, 0, 0, u"\xD842\xDFB7x");
    s.model.cursor_x = 3;
    // The pair takes columns 0 and 1, so x belongs in column 2, sent as 3.
    EXPECT_EQ(render(s), "\U00020BB7\x1b[3Gx");
    // Replacing the low half leaves a lone high half, drawn as U+FFFD.
    write(s, 1, 0, u"y");
    s.model.cursor_x = 2;
    std::string out = render(s);
    VtermScreen t(20, 3);
    // Brings a fresh terminal to the state the renderer assumes after its first output, before the
    // second output is applied on top.
    t.feed("\U00020BB7\x1b[3Gx");
    t.feed(out);
    EXPECT_EQ(t.glyph(0, 0), U'\uFFFD');
    EXPECT_EQ(t.glyph(1, 0), U'y');
    EXPECT_EQ(t.glyph(2, 0), U'x');
}

TEST(Renderer, CellsTheProgramNeverWroteKeepWhatTheTerminalShowed) {
    VtermScreen t(20, 4);
    t.feed("old line one\r\nold line two\r\n");
    // This model starts without knowing the terminal, and cells nobody wrote must not be sent as
    // blanks, or the earlier lines would be wiped out.
    ConsoleScreen s(20, 4);
    write(s, 0, 2, u"new");
    s.model.cursor_x = 3;
    s.model.cursor_y = 2;
    t.feed(render(s));
    EXPECT_EQ(t.row(0, 12), U"old line one");
    EXPECT_EQ(t.row(1, 12), U"old line two");
    EXPECT_EQ(t.row(2, 3), U"new");
    EXPECT_EQ(t.cursor().row, 2);
    EXPECT_EQ(t.cursor().col, 3);
}

TEST(Renderer, LastColumnLeavesTheCursorToBePlacedAbsolutely) {
    ConsoleScreen s = known_blank_screen(5, 3);
    write(s, 0, 0, u"abcde");
    // After a character in the last column a terminal may hold the cursor there until the next
    // character arrives. The "f" must still reach the start of row 1, whichever way the terminal
    // behaves.
    write(s, 0, 1, u"f");
    s.model.cursor_x = 1;
    s.model.cursor_y = 1;
    VtermScreen t(5, 3);
    t.feed(render(s));
    EXPECT_EQ(t.row(0, 5), U"abcde");
    EXPECT_EQ(t.glyph(0, 1), U'f');
    EXPECT_EQ(t.cursor().row, 1);
    EXPECT_EQ(t.cursor().col, 1);
}

// ---- The terminal shows the model, for random runs of operations ----------

int ansi(int windows_colour) {
    // Swaps bits 0 and 2 and keeps bit 1, as the Windows console has blue in bit 0 and red in bit
    // 2 and ANSI has them the other way round. Colour 1 becomes 4, and 6 becomes 3.
    return ((windows_colour & 1) << 2) | (windows_colour & 2) | ((windows_colour & 4) >> 2);
}

// The glyph the terminal must show in a cell; 0 where a wide glyph to the
// left covers the cell.
char32_t expected_glyph(const ScreenModel& m, int x, int y) {
    char16_t ch = m.at(x, y).ch;
    // A pair counts only when both halves are in the same row. A high half in the last column is a
    // lone one, even if the next row begins with a low half.
    auto pair_at = [&](int px) {
        return px >= 0 && px + 1 < m.width() && is_high_surrogate(m.at(px, y).ch) &&
               is_low_surrogate(m.at(px + 1, y).ch);
    };
    // For D842 DFB7 this is 0x10000 + (0x42 << 10) + 0x3B7, which is 0x20BB7.
    auto pair_value = [&](int px) {
        return 0x10000 + ((static_cast<char32_t>(m.at(px, y).ch) - 0xD800) << 10) +
               (static_cast<char32_t>(m.at(px + 1, y).ch) - 0xDC00);
    };
    // This cell is the low half of a pair. If the glyph is narrow, nothing covers the cell and the
    // terminal has to show a blank there.
    if (pair_at(x - 1)) return pair_glyph(pair_value(x - 1)).covers_both ? 0 : U' ';
    if (pair_at(x)) return pair_glyph(pair_value(x)).glyph;
    return cell_glyph(ch);
}

// The fatal assertions in here leave only this function, so a caller that has to stop must test
// HasFatalFailure itself.
void expect_terminal_shows(const VtermScreen& t, const ScreenModel& m, const std::string& context) {
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x) {
            char32_t want = expected_glyph(m, x, y);
            if (want == 0) continue;
            ASSERT_EQ(static_cast<unsigned>(t.glyph(x, y)), static_cast<unsigned>(want))
                << "cell " << x << "," << y << " " << context;
            VTermScreenCell c = t.cell(x, y);
            // Bits above the low byte do not affect the look, so 0x107 is held to the same default
            // colours as 7.
            int bits = m.at(x, y).attr & 0xFF;
            // Attribute 7 must be the terminal's own default colours, not the indexed colours 7 on
            // 0.
            if (bits == 7) {
                ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_DEFAULT_BG(&c.bg))
                    << "cell " << x << "," << y << " not in default colours " << context;
            } else if (want != U' ') {
                // Other attributes are checked only where a glyph other than a blank is drawn. For
                // 0x1E the foreground index is 3 + 8 = 11 and the background index is 4.
                ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg)) << context;
                ASSERT_EQ(c.fg.indexed.idx, ansi(bits & 7) + (bits & 8)) << "cell " << x << "," << y << " " << context;
                ASSERT_EQ(c.bg.indexed.idx, ansi((bits >> 4) & 7) + ((bits >> 4) & 8)) << context;
            }
        }
    ASSERT_EQ(t.cursor().row, m.cursor_y) << context;
    ASSERT_EQ(t.cursor().col, m.cursor_x) << context;
}

TEST(Renderer, RandomOperationsShowTheModelExactly) {
    // Units are drawn one at a time, so surrogate halves mostly stand alone and form a pair only
    // by chance. Control codes, a wide character and zero-width ones are mixed in with plain text.
    const std::u16string alphabet =
        u"abcXYZ 0123456789-:>\x01\x07\x08\x09\x0a\x0d\x1b\x7f\x80\x9b\x9c\u00e9\u0416\u20ac"
        u"\u4e2d\u0301\u200b\ufeff\xD842\xDFB7\xD800\xDC00";
    const std::uint16_t attrs[] = {7, 7, 7, 0x1E, 0x70, 0x4F, 0x0C, 0x107, 0x00, 0x97};
    // Narrow screens meet every case often; wide ones have long blank row
    // ends, which the renderer knows without looking at each cell.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        // Takes the generator's numbers directly, as the results of the standard distributions
        // differ between libraries. n must be above 0.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        // The height is at least 2 because the scroll below calls pick(h - 1), which would divide
        // by zero on a single row.
        const int w = seed <= 40 ? 5 + pick(20) : 60 + pick(80), h = 2 + pick(8);
        ConsoleScreen s(w, h);
        VtermScreen t(w, h);
        std::string all;
        for (int step = 0; step < 150; ++step) {
            std::string op;
            // One to three operations run before each render, so their effects also have to
            // combine correctly.
            for (int k = 1 + pick(3); k > 0; --k) {
                int x = pick(w), y = pick(h);
                std::u16string text;
                // Up to twice the width, so that runs cross row ends and may reach past the
                // buffer's last cell.
                for (int n = 1 + pick(2 * w); n > 0; --n) text += alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))];
                switch (pick(9)) {
                case 0:
                    s.model.write_characters(x, y, text.data(), text.size());
                    op += "write;";
                    break;
                case 1:
                    s.model.fill_attribute(x, y, static_cast<std::size_t>(pick(w * h)), attrs[pick(10)]);
                    op += "attr;";
                    break;
                case 2:
                    s.model.fill_character(x, y, static_cast<std::size_t>(pick(w * h)), pick(2) ? u' ' : text[0]);
                    op += "fill;";
                    break;
                case 3:
                    // Moves everything from a row between 1 and h - 1 up to the top, a full-width
                    // scroll of one or more rows.
                    s.scroll(Rect{0, 1 + pick(h - 1), w - 1, h - 1}, nullptr, 0, 0, Cell{u' ', attrs[pick(10)]});
                    op += "scroll;";
                    break;
                case 4: {
                    // The corners come in no particular order, so the source may be turned inside
                    // out. The result of the scroll is ignored; whatever it did to the model, the
                    // terminal must agree.
                    Rect src{pick(w), pick(h), pick(w), pick(h)};
                    Rect clip{0, pick(h), w - 1, h - 1};
                    s.scroll(src, pick(2) ? &clip : nullptr, pick(w), pick(h), Cell{u'.', attrs[pick(10)]});
                    op += "block;";
                    break;
                }
                case 5:
                    write_processed(s, text.data(), text.size(), attrs[pick(10)]);
                    op += "processed;";
                    break;
                case 6: {
                    // A clear, row by row, as the console device does it.
                    const std::uint16_t attr = attrs[pick(10)];
                    for (int row = 0; row < h; ++row) {
                        s.model.fill_attribute(0, row, static_cast<std::size_t>(w), attr);
                        s.model.fill_character(0, row, static_cast<std::size_t>(w), u' ');
                    }
                    op += "clear;";
                    break;
                }
                case 7: {
                    // Words written at the bottom row and scrolled up, as a
                    // console writes lines: gaps of one to five blanks, some
                    // in other colours, over a row end that may be marked.
                    std::u16string line;
                    for (int n = pick(w + 4); n > 0; --n)
                        line += pick(3) ? u"fox"[pick(3)] : pick(4) ? u' ' : u"\x01\u00e9"[pick(2)];
                    // May also insert at the very end, which gives lines with trailing blanks.
                    for (int gap = pick(6); gap > 0; --gap) line.insert(line.begin() + pick(static_cast<int>(line.size()) + 1), u' ');
                    const int at = pick(3);
                    // n is the number of cells written, which is less than the line's length when
                    // the line runs past the last cell. With w = 10 and at = 2, a line of 12 gives
                    // 8, and the loop below sets attributes only for those.
                    const std::size_t n = s.model.write_characters(at, h - 1, line.data(), line.size());
                    const std::uint16_t attr = pick(3) ? 7 : attrs[pick(10)];
                    for (std::size_t k = 0; k < n; ++k) {
                        // About one cell in eight draws its own attribute, so colours can change
                        // inside a word or a gap.
                        const std::uint16_t a = pick(8) ? attr : attrs[pick(10)];
                        s.model.set_recent_attribute(at + static_cast<int>(k), h - 1, a);
                    }
                    // Half of the lines stay on the bottom row, where later operations can change
                    // them before or after they are sent.
                    if (pick(2)) s.scroll(Rect{0, 1, w - 1, h - 1}, nullptr, 0, 0, Cell{u' ', pick(4) ? std::uint16_t{7} : attrs[pick(10)]});
                    op += "line;";
                    break;
                }
                default:
                    s.model.cursor_x = x;
                    s.model.cursor_y = y;
                    op += "cursor;";
                }
            }
            std::string out = render(s);
            // Checked before the bytes are fed, so a bad sequence is reported as such and not as a
            // wrong cell.
            ASSERT_TRUE(only_known_sequences(out)) << "seed " << seed << " step " << step;
            t.feed(out);
            all += out;
            expect_terminal_shows(t, s.model, "seed " + std::to_string(seed) + " step " +
                                                  std::to_string(step) + " after " + op);
            // Stops at the first mismatch, since later steps would only repeat it.
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
