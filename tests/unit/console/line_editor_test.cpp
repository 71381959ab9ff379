// The line editor CRTREAD on the memory console: what a sequence of keys
// leaves in the stream's buffer and on the screen.
#include "console_fixture.h"
#include "tests/support/key_events.h"

namespace console_test {
namespace {

using key_events::alt_code;
using key_events::join;
using key_events::Keys;
using key_events::tap;
using platform::DWORD;
using platform::WCHAR;

Keys text(std::u16string_view s) {
    Keys keys;
    for (char16_t c : s) {
        const bool digit = c >= u'0' && c <= u'9';
        const Keys k = tap(WORD(digit ? c : 0x41), 0, c);
        keys.insert(keys.end(), k.begin(), k.end());
    }
    return keys;
}

Keys ctrl(char letter) {
    return tap(WORD(letter), 0, WCHAR(letter - 'A' + 1), platform::LEFT_CTRL_PRESSED);
}

constexpr DWORD GREY = platform::ENHANCED_KEY;
const Keys ENTER = tap(platform::VK_RETURN, 28, 13);
const Keys BACKSPACE_KEY = tap(platform::VK_BACK, 14, 8);
const Keys ESC = tap(platform::VK_ESCAPE, 1, 27);
const Keys TAB = tap(platform::VK_TAB, 15, 9);
const Keys HOME = tap(0x24, 71, 0, GREY);
const Keys LEFT = tap(0x25, 75, 0, GREY);
const Keys RIGHT = tap(0x27, 77, 0, GREY);
const Keys END = tap(0x23, 79, 0, GREY);
const Keys KEYPAD_END = tap(0x23, 79, 0);  // keypad 1 with Num Lock off
const Keys KEYPAD_ENTER = tap(platform::VK_RETURN, 28, 13, GREY);
const Keys KEYPAD_SLASH = tap(0x6F, 53, '/', GREY);
const Keys UP = tap(0x26, 72, 0, GREY);
const Keys DOWN = tap(0x28, 80, 0, GREY);
const Keys PGUP = tap(0x21, 73, 0, GREY);
const Keys PGDN = tap(0x22, 81, 0, GREY);
const Keys INS = tap(0x2D, 82, 0, GREY);
const Keys DEL = tap(0x2E, 83, 0, GREY);
const Keys F1 = tap(0x70, 59, 0);
const Keys F12 = tap(0x7B, 88, 0);
const Keys SHIFT_TAB = tap(platform::VK_TAB, 15, 9, platform::SHIFT_PRESSED);

class LineEditorTest : public ConsoleTest {
protected:
    // A console of the given size with a prompt ">" at its top left; the
    // keys are queued before the read starts.
    std::u16string read_line(const Keys& keys, SHORT columns = 10, SHORT rows = 4) {
        start(columns, rows, SMALL_RECT{0, 0, SHORT(columns - 1), SHORT(rows - 1)});
        CLRSCR();
        OUTPUT.BUFFER[0] = u'>';
        OUTPUT.BUFPOS = 1;
        CRTWRITE(OUTPUT);
        key_events::queue(keys);
        EXPECT_EQ(CRTREAD(INPUT), 0);
        EXPECT_EQ(INPUT.BUFPOS, 0);
        EXPECT_EQ(io_result(), 0);
        // Only the release of the key that ended the line may stay queued.
        for (const auto& e : con().input) EXPECT_FALSE(e.Event.KeyEvent.bKeyDown) << "keys left over";
        EXPECT_LE(con().input.size(), 1u);
        EXPECT_EQ(cursor(), std::make_pair(CURRX, CURRY));
        return std::u16string(INPUT.BUFPTR, std::size_t(INPUT.BUFEND));
    }

    static std::vector<std::u16string> rows() {
        std::vector<std::u16string> r;
        for (int y = 0; y < con().size.Y; ++y) r.push_back(memory_platform::row_trimmed(y));
        while (!r.empty() && r.back().empty()) r.pop_back();
        return r;
    }
};

struct EditCase {
    const char* name;
    Keys keys;
    std::u16string line;                 // the buffer afterwards, line end included
    std::vector<std::u16string> screen;  // non-empty rows, trailing blanks removed
    std::uint32_t x, y;                  // console cursor afterwards
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditTest : public LineEditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTest, GivesTheLine) {
    const EditCase& c = GetParam();
    EXPECT_EQ(read_line(c.keys), c.line);
    EXPECT_EQ(rows(), c.screen);
    EXPECT_EQ(cursor(), std::make_pair(c.x, c.y));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditTest,
    ::testing::Values(
        EditCase{"plain_line", join({text(u"-32768"), ENTER}), u"-32768\r\n", {u">-32768"}, 1, 2},
        EditCase{"empty_enter", ENTER, u"\r\n", {u">"}, 1, 2},
        EditCase{"home_then_overwrite", join({text(u"123"), HOME, text(u"9"), ENTER}), u"923\r\n", {u">923"}, 1, 2},
        EditCase{"left_then_backspace_does_nothing", join({text(u"123"), LEFT, BACKSPACE_KEY, ENTER}),
                 u"123\r\n", {u">123"}, 1, 2},
        EditCase{"backspace_at_end", join({text(u"123"), BACKSPACE_KEY, BACKSPACE_KEY, text(u"4"), ENTER}),
                 u"14\r\n", {u">14"}, 1, 2},
        EditCase{"backspace_on_empty_line", join({BACKSPACE_KEY, text(u"5"), ENTER}), u"5\r\n", {u">5"}, 1, 2},
        EditCase{"ctrl_s_is_backspace", join({text(u"12"), ctrl('S'), ENTER}), u"1\r\n", {u">1"}, 1, 2},
        EditCase{"esc_erases_and_goes_on", join({text(u"123"), LEFT, LEFT, ESC, text(u"7"), ENTER}),
                 u"7\r\n", {u">7"}, 1, 2},
        EditCase{"ctrl_y_erases", join({text(u"123"), ctrl('Y'), text(u"8"), ENTER}), u"8\r\n", {u">8"}, 1, 2},
        EditCase{"esc_on_empty_line", join({ESC, text(u"1"), ENTER}), u"1\r\n", {u">1"}, 1, 2},
        EditCase{"right_and_end", join({text(u"123"), HOME, RIGHT, text(u"X"), END, text(u"Y"), ENTER}),
                 u"1X3Y\r\n", {u">1X3Y"}, 1, 2},
        EditCase{"keypad_end_without_num_lock", join({text(u"123"), HOME, KEYPAD_END, text(u"4"), ENTER}),
                 u"1234\r\n", {u">1234"}, 1, 2},
        EditCase{"right_at_end_does_nothing", join({text(u"12"), RIGHT, text(u"3"), ENTER}), u"123\r\n",
                 {u">123"}, 1, 2},
        EditCase{"keypad_enter", join({text(u"12"), KEYPAD_ENTER}), u"12\r\n", {u">12"}, 1, 2},
        EditCase{"keypad_slash", join({text(u"1"), KEYPAD_SLASH, text(u"2"), ENTER}), u"1/2\r\n", {u">1/2"}, 1, 2},
        EditCase{"keys_without_effect",
                 join({text(u"1"), UP, DOWN, PGUP, PGDN, INS, DEL, F1, F12, SHIFT_TAB, text(u"2"), ENTER}),
                 u"12\r\n", {u">12"}, 1, 2},
        EditCase{"ctrl_z_without_eof_check", join({text(u"1"), ctrl('Z'), text(u"2"), ENTER}), u"12\r\n",
                 {u">12"}, 1, 2},
        EditCase{"tab_stored_and_shown", join({text(u"1"), TAB, text(u"2"), ENTER}), u"1\t2\r\n",
                 {u">1\t2"}, 1, 2},
        EditCase{"ctrl_a_stored_and_shown", join({text(u"a"), ctrl('A'), text(u"b"), ENTER}), u"a\x01" u"b\r\n",
                 {u">a\x01" u"b"}, 1, 2},
        EditCase{"bell_stored_not_shown", join({text(u"a"), ctrl('G'), text(u"b"), ENTER}), u"a\x07" u"b\r\n",
                 {u">ab"}, 1, 2},
        EditCase{"line_feed_stored_and_moves_down", join({text(u"a"), ctrl('J'), text(u"b"), ENTER}),
                 u"a\nb\r\n", {u">a", u"  b"}, 1, 3},
        EditCase{"alt_code_character", join({alt_code({6, 5}), ENTER}), u"A\r\n", {u">A"}, 1, 2},
        EditCase{"alt_13_is_enter", join({text(u"5"), alt_code({1, 3})}), u"5\r\n", {u">5"}, 1, 2},
        // A line wider than the window wraps; the echo follows the edit
        // position back to the row above, and the line end comes after the
        // line's last row.
        EditCase{"wrapped_line_home_overwrite", join({text(u"abcdefghijklmno"), HOME, text(u"X"), ENTER}),
                 u"Xbcdefghijklmno\r\n", {u">Xbcdefghi", u"jklmno"}, 1, 3},
        EditCase{"wrapped_line_esc", join({text(u"abcdefghijkl"), ESC, text(u"1"), ENTER}), u"1\r\n",
                 {u">1"}, 1, 2},
        EditCase{"wrapped_line_backspace", join({text(u"abcdefghijkl"), BACKSPACE_KEY, BACKSPACE_KEY,
                                                 BACKSPACE_KEY, BACKSPACE_KEY, ENTER}),
                 u"abcdefgh\r\n", {u">abcdefgh"}, 1, 2},
        EditCase{"wrapped_line_left_then_overwrite", join({text(u"abcdefghij"), LEFT, LEFT, text(u"XY"), ENTER}),
                 u"abcdefghXY\r\n", {u">abcdefghX", u"Y"}, 1, 3},
        // The last column: its echo wraps at once, Backspace takes it back.
        EditCase{"backspace_from_the_last_column", join({text(u"abcdefghi"), BACKSPACE_KEY, text(u"Z"), ENTER}),
                 u"abcdefghZ\r\n", {u">abcdefghZ"}, 1, 3},
        // Four rows: the echo scrolls the prompt out of the window; Esc
        // erases every cell of the line still shown.
        EditCase{"scrolled_out_line_esc", join({text(std::u16string(45, u'x')), ESC, text(u"2"), ENTER}), u"2\r\n",
                 {u"2"}, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialogue's first prompt in an 80x8 window: a line that wrapped is
// erased back onto the prompt's row, and only what the line holds is shown.
TEST_F(LineEditorTest, BackspaceAcrossAWrappedRowErasesOnScreen) {
    start(80, 8, SMALL_RECT{0, 0, 79, 7});
    CLRSCR();
    TEXT& out = get_output();
    write_text_pchar_as_array(0, out, "Vvedi 1 element :>", 18, false);
    write_end(out);
    Keys keys = text(std::u16string(62, u'9') + u"12345");
    for (int i = 0; i < 66; ++i) keys = join({keys, BACKSPACE_KEY});
    key_events::queue(join({keys, text(u"7"), ENTER}));
    std::int32_t value = 0;
    read_text_sint(get_input(), value);
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(value, 97);
    EXPECT_EQ(rows(), std::vector<std::u16string>{u"Vvedi 1 element :>97"});
    EXPECT_EQ(cursor(), std::make_pair(1u, 2u));
}

// The echo scrolls the window with the prompt still in it: Esc erases the
// line on both rows, and typing goes on after the prompt.
TEST_F(LineEditorTest, EscAfterTheEchoScrolledErasesTheWholeLine) {
    start(10, 4, SMALL_RECT{0, 0, 9, 3});
    CLRSCR();
    const std::u16string prompt = u"a\r\nb\r\n>";
    std::copy(prompt.begin(), prompt.end(), OUTPUT.BUFFER);
    OUTPUT.BUFPOS = std::int32_t(prompt.size());
    CRTWRITE(OUTPUT);
    const Keys keys = join({text(std::u16string(25, u'x')), ESC, text(u"2"), ENTER});
    key_events::queue(keys);
    CRTREAD(INPUT);
    EXPECT_EQ(std::u16string(INPUT.BUFPTR, std::size_t(INPUT.BUFEND)), u"2\r\n");
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"b", u">2"}));
    EXPECT_EQ(cursor(), std::make_pair(1u, 3u));
}

TEST_F(LineEditorTest, CtrlZEndsTheLineWhenEofIsChecked) {
    CHECKEOF = true;
    EXPECT_EQ(read_line(join({text(u"12"), ctrl('Z')})), u"12\x1a");
    EXPECT_EQ(INPUT.BUFEND, 3);
    EXPECT_EQ(rows(), std::vector<std::u16string>{u">12"});
    EXPECT_EQ(cursor(), std::make_pair(4u, 1u));
}

TEST_F(LineEditorTest, StartsFromAnEmptyBuffer) {
    start(10, 4, SMALL_RECT{0, 0, 9, 3});
    for (int i = 0; i < 10; ++i) INPUT.BUFFER[i] = u'z';
    INPUT.BUFPOS = 4;
    INPUT.BUFEND = 10;
    EXPECT_EQ(read_line(join({text(u"1"), ENTER})), u"1\r\n");
}

// The line keeps room for its line end: 254 characters, then nothing more
// is taken or echoed, while Backspace, Esc and Enter go on working.
struct LimitCase {
    const char* name;
    Keys after;                    // keys after 300 typed characters
    std::u16string line;
    std::size_t shown;             // 'a's on the screen
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class LimitTest : public LineEditorTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitTest, FullLineTakesNoMore) {
    const LimitCase& c = GetParam();
    const std::u16string typed(300, u'a');
    EXPECT_EQ(read_line(join({text(typed), c.after}), 80, 25), c.line);
    std::size_t shown = 0;
    for (const auto& cell : con().cells) shown += cell.UnicodeChar == u'a';
    EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Limit, LimitTest,
    ::testing::Values(LimitCase{"enter", ENTER, std::u16string(254, u'a') + u"\r\n", 254},
                      LimitCase{"keypad_slash_ignored", join({KEYPAD_SLASH, ENTER}),
                                std::u16string(254, u'a') + u"\r\n", 254},
                      LimitCase{"keypad_enter", KEYPAD_ENTER, std::u16string(254, u'a') + u"\r\n", 254},
                      LimitCase{"backspace", join({BACKSPACE_KEY, ENTER}), std::u16string(253, u'a') + u"\r\n", 253},
                      LimitCase{"esc", join({ESC, text(u"1"), ENTER}), u"1\r\n", 0},
                      LimitCase{"home_then_overwrite", join({HOME, text(u"b"), ENTER}),
                                u"b" + std::u16string(253, u'a') + u"\r\n", 253}),
    [](const auto& info) { return std::string(info.param.name); });

// Through the integer reader: Enter on an empty line asks for another line,
// which is typed on the next row without a new prompt.
TEST_F(LineEditorTest, ReaderAsksForAnotherLineAfterAnEmptyOne) {
    start(80, 25, SMALL_RECT{0, 0, 79, 24});
    CLRSCR();
    write_prompt(get_output(), 1);
    key_events::queue(join({ENTER, text(u"  -3"), ENTER}));
    std::int32_t value = 0;
    read_text_sint(get_input(), value);
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(value, -3);
    readln_end(get_input());
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"Vvedi 1 element :>", u"  -3"}));
    EXPECT_EQ(cursor(), std::make_pair(1u, 3u));
}

}  // namespace
}  // namespace console_test

namespace console_test {
namespace {

int input_end_calls = 0;
void count_input_end() { ++input_end_calls; }

// With the standard input redirected there is no keyboard: the key wait
// ends through the input-end handler (the run-time makes that error 100),
// else with exit status 100, instead of waiting for ever.
TEST_F(LineEditorTest, KeyWaitOnInputThatIsNoConsoleEnds) {
    start(80, 25, SMALL_RECT{0, 0, 79, 24});
    con().input_failing = true;
    input_end_calls = 0;
    platform::SetInputEndHandler(count_input_end);
    try {
        CRTREAD(INPUT);
        ADD_FAILURE() << "the read returned";
    } catch (const memory_platform::ProcessExit& e) {
        EXPECT_EQ(e.code, 100u);
    }
    platform::SetInputEndHandler(nullptr);
    EXPECT_EQ(input_end_calls, 1);
    EXPECT_EQ(con().input_waits, 1u);

    // A console again: keys are read as before.
    memory_platform::reset();
    start(80, 25, SMALL_RECT{0, 0, 79, 24});
    memory_platform::queue_text(u"4");
    EXPECT_EQ(READKEY(), u'4');
}

}  // namespace
}  // namespace console_test
