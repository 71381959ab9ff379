// The memory console itself: the device's tests rely on its cells, its block
// scrolling with clip and fill, and on which handles it answers.
#include "console_fixture.h"

namespace console_test {
namespace {

using platform::CHAR_INFO;
using platform::COORD;
using platform::DWORD;

platform::HANDLE screen_handle() { return memory_platform::standard_handle(platform::STD_OUTPUT_HANDLE); }

// A 6 by 4 buffer holding a letter per row, in attribute 7.
void letters() {
    // The window covers the whole buffer, and the call comes first because the loop below writes
    // into the cells it sets up.
    memory_platform::set_console(6, 4, SMALL_RECT{0, 0, 5, 3});
    const char* rows[] = {"aaaaaa", "bbbbbb", "cccccc", "dddddd"};
    for (int y = 0; y < 4; ++y) {
        // Only the character is set; the attribute stays as set_console left it, and the scroll
        // test counts on that being 7.
        for (int x = 0; x < 6; ++x) memory_platform::cell(x, y).UnicodeChar = char16_t(rows[y][x]);
    }
}

// The whole buffer as one string per row, trailing blanks included, so a row compares at its full
// width. Narrowing to char loses nothing here because the tests write only ASCII.
std::vector<std::string> grid() {
    std::vector<std::string> rows;
    for (int y = 0; y < memory_platform::console().size.Y; ++y) {
        std::string row;
        for (const char16_t c : memory_platform::row_text(y)) row += char(c);
        rows.push_back(row);
    }
    return rows;
}

struct ScrollCase {
    const char* name;
    // Left, top, right, bottom, with both ends inside the block: {0, 1, 5, 3} is three full rows.
    SMALL_RECT source;
    bool clipped;
    // Passed only when clipped is true; otherwise the call gets a null clip and this value is
    // ignored.
    SMALL_RECT clip;
    // Where the top left cell of the source lands, as column then row.
    COORD destination;
    bool result;
    std::vector<std::string> after;  // '.' is the fill cell
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class ScrollTest : public ConsoleTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollTest, MovesClipsAndFills) {
    const ScrollCase& c = GetParam();
    letters();
    // The fill differs from the letters in attribute as well as character, so a cell that got only
    // half of it is noticed.
    const CHAR_INFO fill = {u'.', 0x1F};
    EXPECT_EQ(platform::ScrollConsoleScreenBufferA(screen_handle(), &c.source, c.clipped ? &c.clip : nullptr,
                                                   c.destination, &fill),
              c.result ? 1 : 0);
    EXPECT_EQ(grid(), c.after);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const CHAR_INFO& cell = memory_platform::cell(x, y);
            // No row of letters contains a dot, so the character alone tells filled cells from
            // moved or untouched ones, and attributes must travel with their characters.
            EXPECT_EQ(cell.Attributes, cell.UnicodeChar == u'.' ? 0x1F : 7) << x << "," << y;
        }
    }
}

// In clip_keeps_columns rows 1 to 3 move up by one, but only columns 1 to 3 may change: row 0
// becomes "abbbaa", and the vacated row 3 is filled only there, "d...dd". A destination past the
// buffer still succeeds and fills the source, while a source whose top lies below its bottom
// returns 0 and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ScrollTest,
    ::testing::Values(
        ScrollCase{"up_one_row", {0, 1, 5, 3}, false, {}, {0, 0}, true,
                   {"bbbbbb", "cccccc", "dddddd", "......"}},
        // The row the window scroll removes is only in the clip block.
        ScrollCase{"up_one_row_clipped_below_the_top", {0, 2, 5, 3}, true, {0, 1, 5, 3}, {0, 1}, true,
                   {"aaaaaa", "cccccc", "dddddd", "......"}},
        ScrollCase{"clip_keeps_columns", {0, 1, 5, 3}, true, {1, 0, 3, 3}, {0, 0}, true,
                   {"abbbaa", "bcccbb", "cdddcc", "d...dd"}},
        ScrollCase{"destination_outside_the_clip", {0, 1, 5, 3}, true, {0, 1, 5, 3}, {0, 0}, true,
                   {"aaaaaa", "cccccc", "dddddd", "......"}},
        ScrollCase{"block_moves_apart", {0, 0, 2, 1}, false, {}, {3, 2}, true,
                   {"...aaa", "...bbb", "cccaaa", "dddbbb"}},
        ScrollCase{"down_one_row", {0, 0, 5, 2}, false, {}, {0, 1}, true,
                   {"......", "aaaaaa", "bbbbbb", "cccccc"}},
        ScrollCase{"destination_past_the_buffer", {0, 0, 5, 0}, false, {}, {0, 4}, true,
                   {"......", "bbbbbb", "cccccc", "dddddd"}},
        ScrollCase{"empty_source", {0, 4, 5, 3}, false, {}, {0, 3}, false,
                   {"aaaaaa", "bbbbbb", "cccccc", "dddddd"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, FillsAndWritesRunOnIntoTheNextRowAndStopAtTheEnd) {
    letters();
    DWORD done = 0;
    // Four cells from column 4 of a six-column row: two end row 0 and two begin row 1.
    EXPECT_EQ(platform::FillConsoleOutputCharacterA(screen_handle(), 'x', 4, COORD{4, 0}, &done), 1);
    EXPECT_EQ(done, 4u);
    const char16_t text[] = u"123456";
    // Only columns 3 to 5 of the last row remain, so three of the six characters are written and
    // the count says so.
    EXPECT_EQ(platform::WriteConsoleOutputCharacterW(screen_handle(), text, 6, COORD{3, 3}, &done), 1);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(grid(), (std::vector<std::string>{"aaaaxx", "xxbbbb", "cccccc", "ddd123"}));
    // Covers (5,2), (0,3) and (1,3); (2,3) is the first cell past the run and keeps 7.
    EXPECT_EQ(platform::FillConsoleOutputAttribute(screen_handle(), 0x2E, 3, COORD{5, 2}, &done), 1);
    EXPECT_EQ(memory_platform::cell(5, 2).Attributes, 0x2E);
    EXPECT_EQ(memory_platform::cell(1, 3).Attributes, 0x2E);
    EXPECT_EQ(memory_platform::cell(2, 3).Attributes, 7);
    // Column 6 is one past the last column, so the call is refused instead of starting on the next
    // row.
    EXPECT_EQ(platform::FillConsoleOutputCharacterA(screen_handle(), 'x', 4, COORD{6, 0}, &done), 0);
}

TEST_F(ConsoleTest, ReadsARegionCutToTheBuffer) {
    letters();
    CHAR_INFO cells[3 * 2] = {};
    // Reaches past the right and bottom edges; the call writes the part it really read, columns 4
    // to 5 of rows 2 to 3, back into it.
    SMALL_RECT region = {4, 2, 8, 9};
    EXPECT_EQ(platform::ReadConsoleOutputW(screen_handle(), cells, COORD{3, 2}, COORD{0, 0}, &region), 1);
    EXPECT_EQ(region.Left, 4);
    EXPECT_EQ(region.Top, 2);
    EXPECT_EQ(region.Right, 5);
    EXPECT_EQ(region.Bottom, 3);
    EXPECT_EQ(cells[0].UnicodeChar, u'c');
    EXPECT_EQ(cells[1].UnicodeChar, u'c');
    EXPECT_EQ(cells[2].UnicodeChar, 0);  // outside the region: untouched
    // The array keeps its own width of 3 although the region was cut to 2 columns, so the second
    // row starts at index 3.
    EXPECT_EQ(cells[3].UnicodeChar, u'd');
}

// The screen refuses the input handle, the keyboard the output handles; a
// failed console answers nothing and leaves the out-parameters alone.
TEST_F(ConsoleTest, AnswersOnlyItsOwnHandles) {
    const auto input = memory_platform::standard_handle(platform::STD_INPUT_HANDLE);
    platform::CONSOLE_SCREEN_BUFFER_INFO info = {};
    // 99 is a marker no successful call here gives: if it is still there, the refused call left
    // the count alone.
    DWORD count = 99;
    EXPECT_EQ(platform::GetConsoleScreenBufferInfo(input, &info), 0);
    EXPECT_EQ(platform::GetConsoleScreenBufferInfo(screen_handle(), &info), 1);
    EXPECT_EQ(platform::GetConsoleScreenBufferInfo(
                  memory_platform::standard_handle(platform::STD_ERROR_HANDLE), &info), 1);
    EXPECT_EQ(platform::GetNumberOfConsoleInputEvents(screen_handle(), &count), 0);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(platform::GetNumberOfConsoleInputEvents(input, &count), 1);
    EXPECT_EQ(count, 0u);

    con().failing = true;
    count = 99;
    // The earlier successful calls filled both results, so they are reset before checking that a
    // failed console leaves them untouched.
    info = {};
    EXPECT_EQ(platform::GetConsoleScreenBufferInfo(screen_handle(), &info), 0);
    EXPECT_EQ(info.dwSize.X, 0);
    EXPECT_EQ(platform::GetNumberOfConsoleInputEvents(input, &count), 0);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(platform::SetConsoleCursorPosition(screen_handle(), COORD{1, 1}), 0);
}

}  // namespace
}  // namespace console_test
