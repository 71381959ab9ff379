// The console screen and output driver on the memory console: start-up,
// clearing, cursor moves, and CRTWRITE with its control characters, wrapping
// and scrolling.
#include <cstring>

#include "console_fixture.h"
#include "runtime/termination.h"

namespace console_test {
namespace {

using platform::CONSOLE_SCREEN_BUFFER_INFO;

// ---- Start-up -----------------------------------------------------------------

TEST_F(ConsoleTest, StartUpTakesTheVisibleWindowAndColours) {
    // The window starts away from the buffer's origin and is smaller than the buffer: 80 columns
    // (5 to 84) by 25 rows (3 to 27) of 100 by 50. Start-up values taken from the buffer size or
    // from a window at 0, 0 would therefore fail the checks below.
    memory_platform::set_console(100, 50, SMALL_RECT{5, 3, 84, 27});
    // Both bytes are set so that the checks can tell them apart: TEXTATTR takes only the low byte,
    // 0x3A, while CONSOLEINFO keeps the whole 0x1E3A.
    con().attributes = 0x1E3A;
    con().cursor = {40, 20};
    con().cursor_info = {40, 1};
    fill_buffer(u'x', 0x42);
    // These two start out set, so the checks below show that CRT_init clears a half-read numeric
    // key code instead of finding it clear already.
    DOINGNUMCHARS = true;
    DOINGNUMCODE = 12;
    LASTMODE = 0;
    CRT_init();

    EXPECT_EQ(LASTMODE, CO80);
    EXPECT_EQ(TEXTATTR, 0x3A);
    // The four WINDMIN and WINDMAX coordinates count from 1, the console's rectangle from 0:
    // column 5 becomes 6, row 3 becomes 4, and the inclusive right and bottom edges 84 and 27
    // become 85 and 28.
    EXPECT_EQ(WINDMINX, 6u);
    EXPECT_EQ(WINDMINY, 4u);
    EXPECT_EQ(WINDMAXX, 85u);
    EXPECT_EQ(WINDMAXY, 28u);
    // WINDMAX packs the lower right corner into one word and counts from 0, unlike the separate
    // coordinates above: row 27 in the high byte, column 84 in the low byte, which gives 6996.
    EXPECT_EQ(WINDMAX, 27 * 256 + 84);
    EXPECT_EQ(SAVECURSORSIZE, 40);
    EXPECT_EQ(CURSORINFO.dwSize, 40u);
    EXPECT_EQ(CURSORINFO.bVisible, 1);
    EXPECT_EQ(CONSOLEINFO.dwSize.X, 100);
    EXPECT_EQ(CONSOLEINFO.dwSize.Y, 50);
    EXPECT_EQ(CONSOLEINFO.dwCursorPosition.X, 40);
    EXPECT_EQ(CONSOLEINFO.wAttributes, 0x1E3A);
    EXPECT_EQ(CONSOLEINFO.srWindow.Right, 84);
    EXPECT_FALSE(DOINGNUMCHARS);
    EXPECT_EQ(DOINGNUMCODE, 0);
    EXPECT_EQ(con().set_active_window_calls, 1u);

    // Nothing on the screen is cleared or moved.
    EXPECT_EQ(cursor(), std::make_pair(41u, 21u));
    // The fill used attribute 0x42, which is not the console's own attribute, so a clear would
    // show in the attribute as well as in the character.
    for (const auto& c : con().cells) {
        ASSERT_EQ(c.UnicodeChar, u'x');
        ASSERT_EQ(c.Attributes, 0x42);
    }
}

// CRT_init must leave both standard streams open with the device's functions installed and the
// platform's standard handles in place, since later reads and writes reach the console only
// through these fields.
TEST_F(ConsoleTest, StartUpPutsOutputAndInputOnTheDevice) {
    start(80, 25, SMALL_RECT{0, 0, 79, 24});
    EXPECT_EQ(io_result(), 0);

    EXPECT_EQ(OUTPUT.MODE, FMOUTPUT);
    EXPECT_EQ(OUTPUT.OPENFUNC, &CRTOPEN);
    EXPECT_EQ(OUTPUT.INOUTFUNC, &CRTWRITE);
    // Flush and in/out are the same function for output. That is what brings a write statement to
    // the screen at its end even when the buffer is not full.
    EXPECT_EQ(OUTPUT.FLUSHFUNC, &CRTWRITE);
    EXPECT_EQ(OUTPUT.CLOSEFUNC, &CRTCLOSE);
    EXPECT_EQ(OUTPUT.HANDLE, memory_platform::standard_handle(platform::STD_OUTPUT_HANDLE));

    EXPECT_EQ(INPUT.MODE, FMINPUT);
    EXPECT_EQ(INPUT.OPENFUNC, &CRTOPEN);
    EXPECT_EQ(INPUT.INOUTFUNC, &CRTREAD);
    // Input differs from output here: its flush function is CRTRETURN, not the reader, so a flush
    // does not ask for another line.
    EXPECT_EQ(INPUT.FLUSHFUNC, &CRTRETURN);
    EXPECT_EQ(INPUT.CLOSEFUNC, &CRTCLOSE);
    EXPECT_EQ(INPUT.HANDLE, memory_platform::standard_handle(platform::STD_INPUT_HANDLE));
}

// With the standard output no console, every query fails and the device runs
// on the cleared values: a window of one cell, attribute 0.
TEST_F(ConsoleTest, FailedConsoleGivesTheClearedState) {
    con().failing = true;
    // The real cursor is put away from the corner, so that the position 1, 1 reported below can
    // only come from the cleared state, and a stray move of the console's cursor would be noticed.
    con().cursor = {10, 10};
    SYSINITSTDIO();  // the text streams start first, as in a program
    CRT_init();
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(TEXTATTR, 0);
    EXPECT_EQ(WINDMINX, 1u);
    EXPECT_EQ(WINDMINY, 1u);
    EXPECT_EQ(WINDMAXX, 1u);
    EXPECT_EQ(WINDMAXY, 1u);
    EXPECT_EQ(WINDMAX, 0);
    EXPECT_EQ(SAVECURSORSIZE, 0);
    // The whole record is compared with zeros, which covers the fields that no other check here
    // names.
    const CONSOLE_SCREEN_BUFFER_INFO zero = {};
    EXPECT_EQ(std::memcmp(&CONSOLEINFO, &zero, sizeof zero), 0);
    EXPECT_EQ(CURSORINFO.dwSize, 0u);
    EXPECT_EQ(CURSORINFO.bVisible, 0);

    std::uint32_t x = 0, y = 0;
    GETSCREENCURSOR(x, y);
    EXPECT_EQ(x, 1u);
    EXPECT_EQ(y, 1u);

    // Writes go to the redirected destination as they are, the transcript;
    // clearing does nothing; the console is not touched.
    const std::vector<std::string> before = screen();
    // The text holds a line end, a bell and a backspace, all of which the driver acts on when it
    // has a screen. Here they must arrive in the output unchanged.
    const std::u16string text = u"Vvedi 1 element :>\r\nabc\x07\b";
    std::copy(text.begin(), text.end(), OUTPUT.BUFFER);
    OUTPUT.BUFPOS = std::int32_t(text.size());
    EXPECT_EQ(CRTWRITE(OUTPUT), 0);
    // The buffer counts as emptied on this path too; otherwise the next write would send the same
    // text again.
    EXPECT_EQ(OUTPUT.BUFPOS, 0);
    CLRSCR();
    GOTOXY(1, 1);
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(con().cursor.X, 10);
    const auto& out = memory_platform::standard_file(platform::STD_OUTPUT_HANDLE);
    EXPECT_EQ(out.console_written, text);
}

// ---- Clearing -----------------------------------------------------------------

struct ClearCase {
    const char* name;
    SHORT columns, rows;
    // Edges count from 0 and are inclusive, in the order left, top, right, bottom.
    SMALL_RECT window;
};

// The test framework calls this to print a parameter; without it a failing case would be shown as
// raw bytes and not by its name.
void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class ClearTest : public ConsoleTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearTest, ClearsOnlyTheWindowAndGoesToItsTopLeft) {
    const ClearCase& c = GetParam();
    memory_platform::set_console(c.columns, c.rows, c.window);
    // The attribute must be set before CRT_init, which reads it into the text attribute that
    // CLRSCR then uses for its blanks. The fill comes after start-up with another attribute, so
    // cleared and untouched cells differ in both character and attribute.
    con().attributes = 0x2F;
    CRT_init();
    fill_buffer(u'x', 0x1E);
    put_cursor(3, 3);
    // CLRSCR moves the console's cursor but leaves the driver's own position alone. 77 is a value
    // no clear in these cases would produce, so any store to the pair shows up.
    CURRX = 77;
    CURRY = 77;

    CLRSCR();

    for (int y = 0; y < c.rows; ++y) {
        for (int x = 0; x < c.columns; ++x) {
            // Both edges belong to the window, so the rightmost column and the bottom row have to
            // be cleared as well.
            const bool inside = x >= c.window.Left && x <= c.window.Right && y >= c.window.Top &&
                                y <= c.window.Bottom;
            const auto& cell = memory_platform::cell(x, y);
            ASSERT_EQ(cell.UnicodeChar, inside ? u' ' : u'x') << "column " << x << ", row " << y;
            ASSERT_EQ(cell.Attributes, inside ? 0x2F : 0x1E) << "column " << x << ", row " << y;
        }
    }
    EXPECT_EQ(con().cursor.X, c.window.Left);
    EXPECT_EQ(con().cursor.Y, c.window.Top);
    EXPECT_EQ(CURRX, 77u);
    EXPECT_EQ(CURRY, 77u);
}

// The second window is as wide as its buffer and leaves rows above and below; the third also
// leaves columns on both sides. A clear that filled one continuous stretch of cells would pass the
// first two and fail the third.
INSTANTIATE_TEST_SUITE_P(Windows, ClearTest,
                         ::testing::Values(ClearCase{"whole_buffer", 80, 25, {0, 0, 79, 24}},
                                           ClearCase{"below_first_row", 80, 50, {0, 20, 79, 44}},
                                           ClearCase{"inside_wider_buffer", 100, 40, {10, 5, 89, 29}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Cursor moves ---------------------------------------------------------------

struct GotoCase {
    std::uint32_t x, y;           // window-relative
    std::uint32_t to_x, to_y;     // device coordinates; 0: the cursor stays
};

class GotoTest : public ConsoleTest, public ::testing::WithParamInterface<GotoCase> {};

// A window of 80 by 25 from column 6 and row 11 of a 100 by 60 buffer.
TEST_P(GotoTest, MovesOnlyInsideTheWindow) {
    const GotoCase& c = GetParam();
    start(100, 60, SMALL_RECT{5, 10, 84, 34});
    // The starting point lies outside the window, so a refused move, which leaves the cursor here,
    // cannot be mistaken for one that was clamped to the nearest edge.
    put_cursor(3, 50);
    GOTOXY32(c.x, c.y);
    if (c.to_x == 0) {
        EXPECT_EQ(cursor(), std::make_pair(3u, 50u));
    } else {
        EXPECT_EQ(cursor(), std::make_pair(c.to_x, c.to_y));
    }
    // GOTOXY takes bytes, so it can only be given the cases that fit. 0xFFFFFFFF would be cut to
    // 255 and test something else.
    if (c.x < 256 && c.y < 256) {
        // The 32-bit call may have moved the cursor already. Without this the byte version could
        // do nothing and still pass.
        put_cursor(3, 50);
        GOTOXY(std::uint8_t(c.x), std::uint8_t(c.y));
        if (c.to_x == 0) {
            EXPECT_EQ(cursor(), std::make_pair(3u, 50u));
        } else {
            EXPECT_EQ(cursor(), std::make_pair(c.to_x, c.to_y));
        }
    }
}

// An accepted position is shifted by the window's origin, 5 columns and 10 rows: 12, 7 becomes 17,
// 17. The corners 1, 1 and 80, 25 are the outermost accepted; 0, 81 and 26 are just outside.
// 0xFFFFFFFF plus 5 would wrap round to column 4 in 32 bits, so the range has to be checked on the
// value as given.
INSTANTIATE_TEST_SUITE_P(Bounds, GotoTest,
                         ::testing::Values(GotoCase{1, 1, 6, 11}, GotoCase{80, 25, 85, 35},
                                           GotoCase{12, 7, 17, 17}, GotoCase{0, 5, 0, 0},
                                           GotoCase{5, 0, 0, 0}, GotoCase{0, 0, 0, 0},
                                           GotoCase{81, 1, 0, 0}, GotoCase{1, 26, 0, 0},
                                           GotoCase{255, 255, 0, 0},
                                           GotoCase{0xFFFFFFFFu, 1, 0, 0}));

TEST_F(ConsoleTest, ScreenCursorIsInBufferCoordinates) {
    start(100, 60, SMALL_RECT{5, 10, 84, 34});
    put_cursor(2, 3);  // outside the window: still reported as it is
    std::uint32_t x = 0, y = 0;
    GETSCREENCURSOR(x, y);
    EXPECT_EQ(x, 2u);
    EXPECT_EQ(y, 3u);
    // Column 90 and row 45 lie outside the window, which ends at 85 and 35, but inside the buffer.
    // Unlike GOTOXY, this call is limited by the buffer alone.
    SETSCREENCURSOR(90, 45);
    EXPECT_EQ(cursor(), std::make_pair(90u, 45u));
    SETSCREENCURSOR(101, 45);  // outside the buffer: refused, the cursor stays
    EXPECT_EQ(cursor(), std::make_pair(90u, 45u));
}

// ---- The output driver ------------------------------------------------------------

// A buffer of 12 by 6 with a window of 10 by 4 inside it (columns 2 to 11 and
// rows 2 to 5); '#' marks the cells outside the window, the digits what the
// window held. Text is written in attribute 0x1F.
const std::vector<std::string> window_before = {
    "############",
    "#1111111111#",
    "#2222222222#",
    "#3333333333#",
    "#4444444444#",
    "############",
};

struct WriteCase {
    const char* name;
    std::uint32_t x, y;           // window-relative start
    std::u16string text;
    // The whole buffer row by row, frame included, so a write or a scroll that leaks out of the
    // window fails the case.
    std::vector<std::string> after;
    std::uint32_t to_x, to_y;     // window-relative cursor afterwards
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteTest : public ConsoleTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTest, WritesAtTheCursor) {
    const WriteCase& c = GetParam();
    start(12, 6, SMALL_RECT{1, 1, 10, 4}, 0x1F);
    draw(window_before);
    GOTOXY32(c.x, c.y);
    // The buffer and its fill position are set by hand, as a write statement would leave them, and
    // the driver is then called directly. The text has to fit the stream's buffer, since nothing
    // here checks its length.
    std::copy(c.text.begin(), c.text.end(), OUTPUT.BUFFER);
    OUTPUT.BUFPOS = std::int32_t(c.text.size());

    EXPECT_EQ(CRTWRITE(OUTPUT), 0);

    EXPECT_EQ(OUTPUT.BUFPOS, 0);
    EXPECT_EQ(screen(), c.after);
    // Cells that were written, cleared or scrolled in carry the text
    // attribute; the digits and the frame keep theirs.
    std::vector<std::string> expected_attributes;
    for (const std::string& row : c.after) {
        std::string a;
        // The expected attributes are derived from the expected picture, which works only while no
        // case writes a digit or '#' itself. Blanks count as written, so a row scrolled in must
        // carry the text attribute.
        for (char ch : row) a += (ch == '#' || (ch >= '0' && ch <= '9')) ? '.' : 'T';
        expected_attributes.push_back(a);
    }
    EXPECT_EQ(attributes(0x1F, 7), expected_attributes);
    // The window's first cell is column 2, row 2 of the buffer, hence the 1 added to each
    // window-relative coordinate.
    EXPECT_EQ(cursor(), std::make_pair(c.to_x + 1, c.to_y + 1));
    // The driver tracks its position in CURRX and CURRY during a write; at the end these and the
    // console's cursor have to agree.
    EXPECT_EQ(cursor(), std::make_pair(CURRX, CURRY));
}

// Wrapping happens as soon as the last column is filled, not at the next character: "Z" in the
// bottom right cell scrolls by itself. In run_past_bottom_right_scrolls, ten letters fill row 4,
// the wrap moves the window's rows up by one, and "k" lands in column 1 of the new blank row,
// leaving the cursor at 2, 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTest,
    ::testing::Values(
        WriteCase{"plain_run", 1, 1, u"abc",
                  {"############", "#abc1111111#", "#2222222222#", "#3333333333#", "#4444444444#", "############"},
                  4, 1},
        WriteCase{"bell_writes_nothing", 1, 1, u"ab\x07" "c",
                  {"############", "#abc1111111#", "#2222222222#", "#3333333333#", "#4444444444#", "############"},
                  4, 1},
        WriteCase{"bell_alone", 3, 2, u"\x07",
                  window_before, 3, 2},
        WriteCase{"backspace_then_overwrite", 1, 1, u"abc\bX",
                  {"############", "#abX1111111#", "#2222222222#", "#3333333333#", "#4444444444#", "############"},
                  4, 1},
        WriteCase{"backspace_does_not_erase", 1, 1, u"abc\b",
                  {"############", "#abc1111111#", "#2222222222#", "#3333333333#", "#4444444444#", "############"},
                  3, 1},
        WriteCase{"backspace_at_left_column", 1, 2, u"\b\bx",
                  {"############", "#1111111111#", "#x222222222#", "#3333333333#", "#4444444444#", "############"},
                  2, 2},
        WriteCase{"line_feed_keeps_column", 4, 1, u"a\nb",
                  {"############", "#111a111111#", "#2222b22222#", "#3333333333#", "#4444444444#", "############"},
                  6, 2},
        WriteCase{"carriage_return", 4, 1, u"ab\rc",
                  {"############", "#c11ab11111#", "#2222222222#", "#3333333333#", "#4444444444#", "############"},
                  2, 1},
        WriteCase{"tab_is_a_glyph", 1, 1, u"a\tb",
                  {"############", "#a\tb1111111#", "#2222222222#", "#3333333333#", "#4444444444#", "############"},
                  4, 1},
        WriteCase{"wrap_at_last_column", 9, 1, u"abc",
                  {"############", "#11111111ab#", "#c222222222#", "#3333333333#", "#4444444444#", "############"},
                  2, 2},
        WriteCase{"run_ending_in_last_column_wraps", 8, 1, u"abc",
                  {"############", "#1111111abc#", "#2222222222#", "#3333333333#", "#4444444444#", "############"},
                  1, 2},
        WriteCase{"run_wider_than_window", 1, 1, u"abcdefghijklm",
                  {"############", "#abcdefghij#", "#klm2222222#", "#3333333333#", "#4444444444#", "############"},
                  4, 2},
        WriteCase{"bottom_right_cell_scrolls", 10, 4, u"Z",
                  {"############", "#2222222222#", "#3333333333#", "#444444444Z#", "#          #", "############"},
                  1, 4},
        WriteCase{"line_end_on_bottom_row_scrolls", 1, 4, u"abc\r\n",
                  {"############", "#2222222222#", "#3333333333#", "#abc4444444#", "#          #", "############"},
                  1, 4},
        WriteCase{"line_feed_on_bottom_row_scrolls", 5, 4, u"\n",
                  {"############", "#2222222222#", "#3333333333#", "#4444444444#", "#          #", "############"},
                  5, 4},
        WriteCase{"run_past_bottom_right_scrolls", 1, 4, u"abcdefghijk",
                  {"############", "#2222222222#", "#3333333333#", "#abcdefghij#", "#k         #", "############"},
                  2, 4},
        WriteCase{"backspace_never_goes_to_the_row_above", 10, 1, u"a\b",
                  {"############", "#111111111a#", "#2222222222#", "#3333333333#", "#4444444444#", "############"},
                  1, 2},
        WriteCase{"empty_write", 3, 2, u"", window_before, 3, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, WriteStartsWhereTheConsoleCursorIs) {
    start(12, 6, SMALL_RECT{1, 1, 10, 4}, 0x1F);
    draw(window_before);
    CURRX = 2;  // stale: the console cursor wins
    CURRY = 2;
    // Buffer coordinates counted from 1, so the text begins at index 4 of row string 3 and two
    // characters later the cursor is at column 7.
    put_cursor(5, 4);
    const std::u16string text = u"ab";
    std::copy(text.begin(), text.end(), OUTPUT.BUFFER);
    OUTPUT.BUFPOS = 2;
    CRTWRITE(OUTPUT);
    EXPECT_EQ(screen()[3], "#333ab33333#");
    EXPECT_EQ(cursor(), std::make_pair(7u, 4u));
}

// A cursor right of the window (moved there through the buffer) still takes
// one character, which then wraps into the window's next row.
TEST_F(ConsoleTest, WriteRightOfTheWindowWrapsAfterOneCharacter) {
    start(12, 6, SMALL_RECT{1, 1, 10, 4}, 0x1F);
    draw(window_before);
    // Column 12 is the frame column just past the window's last column, 11. The "a" is written
    // there, the wrap then goes to column 2 of row 3, and "b" leaves the cursor at 3, 3.
    put_cursor(12, 2);
    const std::u16string text = u"ab";
    std::copy(text.begin(), text.end(), OUTPUT.BUFFER);
    OUTPUT.BUFPOS = 2;
    CRTWRITE(OUTPUT);
    EXPECT_EQ(screen()[1], "#1111111111a");
    EXPECT_EQ(screen()[2], "#b222222222#");
    EXPECT_EQ(cursor(), std::make_pair(3u, 3u));
}

// Each stretch of ordinary characters goes to the console in one write.
TEST_F(ConsoleTest, OrdinaryCharactersGoOutInOneWritePerRun) {
    start(80, 25, SMALL_RECT{0, 0, 79, 24});
    const std::u16string text = u"Vvedi 10 element :>\r\nIshodniy massiv:";
    std::copy(text.begin(), text.end(), OUTPUT.BUFFER);
    OUTPUT.BUFPOS = std::int32_t(text.size());
    // The count restarts here so that only the writes made by CRTWRITE are measured.
    con().character_writes = 0;
    CRTWRITE(OUTPUT);
    // One write for the 19 characters before the line end and one for the 16 after it; the
    // carriage return and line feed only move the position.
    EXPECT_EQ(con().character_writes, 2u);
    EXPECT_EQ(memory_platform::row_trimmed(0), u"Vvedi 10 element :>");
    EXPECT_EQ(memory_platform::row_trimmed(1), u"Ishodniy massiv:");
}

// A write statement on OUTPUT reaches the screen when it ends, also without
// a line end.
TEST_F(ConsoleTest, WriteStatementOnOutputIsShownAtItsEnd) {
    start(80, 25, SMALL_RECT{0, 0, 79, 24});
    CLRSCR();
    TEXT& out = get_output();
    write_prompt(out, 10);
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(memory_platform::row_trimmed(0), u"Vvedi 10 element :>");
    // The prompt has 19 characters, so the cursor waits in column 20 of the same row, where typed
    // input would follow.
    EXPECT_EQ(cursor(), std::make_pair(20u, 1u));
    writeln_end(out);
    EXPECT_EQ(cursor(), std::make_pair(1u, 2u));
}

// The driver writes from the buffer the stream uses, as far as it holds: a
// write statement longer than the buffer reaches the screen whole, in turns.
TEST_F(ConsoleTest, WriteTakesTheBufferInUse) {
    start(80, 25, SMALL_RECT{0, 0, 79, 24});
    CLRSCR();
    OwnOutputBuffer own;
    write_prompt(OUTPUT, 10);
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(memory_platform::row_trimmed(0), u"Vvedi 10 element :>");
    // The same picture and cursor as with the stream's usual buffer, so no character is lost or
    // repeated between one turn and the next.
    EXPECT_EQ(cursor(), std::make_pair(20u, 1u));
}

// ---- Opening and closing ------------------------------------------------------------

struct OpenCase {
    std::int32_t mode;
    std::int32_t opened_mode;
    TEXTFUNC inout, flush;
};

class OpenTest : public ConsoleTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTest, InstallsTheDriverForTheMode) {
    const OpenCase& c = GetParam();
    TEXT f;
    ASSIGNCRT(f);
    EXPECT_EQ(f.MODE, FMCLOSED);
    EXPECT_EQ(f.OPENFUNC, &CRTOPEN);
    // The handle is remembered from ASSIGNCRT because opening and closing the device must leave it
    // as it was.
    const THANDLE handle = f.HANDLE;
    // ASSIGNCRT leaves the file closed with only the open function to call. The wanted mode is
    // stored by hand, because CRTOPEN chooses the driver from this field.
    f.MODE = c.mode;
    EXPECT_EQ(CRTOPEN(f), 0);
    EXPECT_EQ(f.MODE, c.opened_mode);
    EXPECT_EQ(f.INOUTFUNC, c.inout);
    EXPECT_EQ(f.FLUSHFUNC, c.flush);
    EXPECT_EQ(f.CLOSEFUNC, &CRTCLOSE);
    EXPECT_EQ(f.HANDLE, handle);
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(CRTCLOSE(f), 0);
    EXPECT_EQ(f.MODE, FMCLOSED);
}

// Only FMOUTPUT gets the writing functions. The other three modes get the reading pair, and
// FMINOUT and FMAPPEND are also changed to FMINPUT, so appending to the device opens it for
// reading.
INSTANTIATE_TEST_SUITE_P(Modes, OpenTest,
                         ::testing::Values(OpenCase{FMOUTPUT, FMOUTPUT, &CRTWRITE, &CRTWRITE},
                                           OpenCase{FMINPUT, FMINPUT, &CRTREAD, &CRTRETURN},
                                           OpenCase{FMINOUT, FMINPUT, &CRTREAD, &CRTRETURN},
                                           OpenCase{FMAPPEND, FMINPUT, &CRTREAD, &CRTRETURN}));

}  // namespace
}  // namespace console_test
