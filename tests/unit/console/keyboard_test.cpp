// The keyboard on the memory console: which events are keys, the extended
// codes, Alt+keypad character entry and the waiting of READKEY.
#include "console_fixture.h"
#include "tests/support/key_events.h"

namespace console_test {
namespace {

using key_events::join;
using key_events::tap;
using memory_platform::key_event;
using platform::DWORD;
using platform::INPUT_RECORD;
using platform::WCHAR;

constexpr DWORD LALT = platform::LEFT_ALT_PRESSED;
constexpr DWORD RALT = platform::RIGHT_ALT_PRESSED;
constexpr DWORD LCTRL = platform::LEFT_CTRL_PRESSED;
constexpr DWORD RCTRL = platform::RIGHT_CTRL_PRESSED;
constexpr DWORD SHIFT = platform::SHIFT_PRESSED;
constexpr DWORD ENHANCED = platform::ENHANCED_KEY;
constexpr DWORD NUMLOCK = platform::NUMLOCK_ON;

INPUT_RECORD press(WORD vk, WORD scan, WCHAR ch, DWORD state = 0) { return key_event(true, vk, scan, ch, state); }
INPUT_RECORD release(WORD vk, WORD scan, WCHAR ch, DWORD state = 0) { return key_event(false, vk, scan, ch, state); }

INPUT_RECORD other_event(WORD type) {
    INPUT_RECORD e = {};
    e.EventType = type;
    return e;
}

// Alt held down and let go, and keypad digits typed while it is held with
// Num Lock on, as a keyboard sends them.
INPUT_RECORD alt_down() { return press(platform::VK_MENU, 56, 0, LALT); }
INPUT_RECORD alt_up() { return release(platform::VK_MENU, 56, 0, 0); }
std::vector<INPUT_RECORD> keypad(int digit) { return key_events::keypad_digit(digit, LALT | NUMLOCK); }
std::vector<INPUT_RECORD> alt_code(const std::vector<int>& digits) {
    return key_events::alt_code(digits, LALT, NUMLOCK);
}

// Everything READKEY delivers for the queued events, until no key is left.
std::vector<int> keys_for(const std::vector<INPUT_RECORD>& events) {
    key_events::queue(events);
    std::vector<int> keys;
    while (KEYPRESSED()) {
        // A key is ready only with one pending: READKEY would otherwise take
        // the key after it in its place.
        EXPECT_NE(SCANCODE, 0) << "a key ready with none pending, after " << keys.size() << " keys";
        keys.push_back(READKEY());
    }
    return keys;
}

struct KeyCase {
    const char* name;
    std::vector<INPUT_RECORD> events;
    std::vector<int> keys;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyTest : public ConsoleTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        start(80, 25, SMALL_RECT{0, 0, 79, 24});
    }
};

TEST_P(KeyTest, DeliversTheKeys) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(keys_for(c.events), c.keys);
    EXPECT_TRUE(con().input.empty());
    EXPECT_EQ(SCANCODE, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Events, KeyTest,
    ::testing::Values(
        // Modifier and lock keys alone are no keys.
        KeyCase{"shift_alone", tap(platform::VK_SHIFT, 42, 0, SHIFT), {}},
        KeyCase{"ctrl_alone", tap(platform::VK_CONTROL, 29, 0, LCTRL), {}},
        KeyCase{"alt_alone", tap(platform::VK_MENU, 56, 0, LALT), {}},
        KeyCase{"caps_lock_alone", tap(platform::VK_CAPITAL, 58, 0), {}},
        KeyCase{"num_lock_alone", tap(platform::VK_NUMLOCK, 69, 0, ENHANCED), {}},
        KeyCase{"scroll_lock_alone", tap(platform::VK_SCROLL, 70, 0), {}},
        KeyCase{"right_ctrl_alone", tap(platform::VK_CONTROL, 29, 0, RCTRL | ENHANCED), {}},
        // Only the low 8 bits of the virtual key count.
        KeyCase{"virtual_key_high_byte_ignored", tap(0x0110, 42, 0, SHIFT), {}},
        // Plain characters, in the order typed.
        KeyCase{"characters_in_order", join({tap('A', 30, 'a'), tap('B', 48, 'B', SHIFT), tap('1', 2, '1')}),
                {'a', 'B', '1'}},
        KeyCase{"character_outside_latin", tap(0, 0, u'\u0416'), {0x0416}},
        // Function keys in each modifier column.
        KeyCase{"f1", tap(0x70, 59, 0), {0, 59}},
        KeyCase{"shift_f1", tap(0x70, 59, 0, SHIFT), {0, 84}},
        KeyCase{"ctrl_f1", tap(0x70, 59, 0, LCTRL), {0, 94}},
        KeyCase{"right_ctrl_f1", tap(0x70, 59, 0, RCTRL), {0, 94}},
        KeyCase{"alt_f1", tap(0x70, 59, 0, LALT), {0, 104}},
        KeyCase{"f11", tap(0x7A, 87, 0), {0, 133}},
        KeyCase{"f12", tap(0x7B, 88, 0), {0, 134}},
        // Tab and Shift+Tab.
        KeyCase{"tab", tap(platform::VK_TAB, 15, 9), {9}},
        KeyCase{"shift_tab", tap(platform::VK_TAB, 15, 9, SHIFT), {0, 15}},
        KeyCase{"ctrl_tab", tap(platform::VK_TAB, 15, 0, LCTRL), {0, 148}},
        // Enhanced keys.
        KeyCase{"grey_left", tap(0x25, 75, 0, ENHANCED), {0, 75}},
        KeyCase{"ctrl_grey_left", tap(0x25, 75, 0, ENHANCED | LCTRL), {0, 115}},
        KeyCase{"ctrl_keypad_plus", tap(0x6B, 78, 0, LCTRL), {0, 78}},
        KeyCase{"enhanced_with_character", tap(0x6F, 53, '/', ENHANCED), {0, 53}},
        KeyCase{"keypad_enter", tap(platform::VK_RETURN, 28, 13, ENHANCED), {0, 28}},
        // Left Alt makes any key extended; Right Alt (AltGr) gives the character.
        KeyCase{"left_alt_letter", tap('Q', 16, 'q', LALT), {0, 16}},
        KeyCase{"left_alt_digit", tap('1', 2, '1', LALT), {0, 120}},
        KeyCase{"right_alt_character", tap('Q', 16, '@', RALT | LCTRL), {'@'}},
        KeyCase{"right_alt_only", tap('E', 18, u'\u20AC', RALT), {0x20AC}},
        // A key without a scan code cannot be extended (its code 0 would read
        // as no key pending): Alt with a letter the layout lacks, as wine's
        // console gives it (virtual key 0) and as a terminal's key decoder
        // does (a packet key), is the letter, and the keys after it are read
        // as typed.
        KeyCase{"alt_letter_without_scan_code",
                join({{alt_down()}, tap(0, 0, u'\u00F6', LALT), {alt_up()}, tap('1', 2, '1')}), {0xF6, '1'}},
        KeyCase{"alt_packet_key", join({tap(0xE7, 0, u'\u00E9', LALT), tap('K', 37, 'K', SHIFT)}), {0xE9, 'K'}},
        // Neither a scan code nor a character (wine's Home from a terminal
        // that sends ESC [ 1 ~): no key.
        KeyCase{"no_scan_code_no_character", join({tap(0, 0, 0), tap('1', 2, '1')}), {'1'}},
        // The Escape key is Esc whatever the character: none from wine's
        // console in a terminal, and Alt with it for Esc typed twice quickly.
        KeyCase{"escape_without_character", join({tap(platform::VK_ESCAPE, 1, 0), tap('5', 6, '5')}), {27, '5'}},
        KeyCase{"alt_escape", tap(platform::VK_ESCAPE, 1, 27, LALT), {27}},
        // Alt+keypad: the code arrives when Alt is let go.
        KeyCase{"alt_65", alt_code({6, 5}), {65}},
        KeyCase{"alt_13", alt_code({1, 3}), {13}},
        KeyCase{"alt_0_alone", alt_code({0}), {}},
        KeyCase{"alt_65536_wraps_to_nothing", alt_code({6, 5, 5, 3, 6}), {}},
        KeyCase{"alt_65601_wraps_to_65", alt_code({6, 5, 6, 0, 1}), {65}},
        KeyCase{"alt_leading_zero", alt_code({0, 6, 6}), {66}},
        KeyCase{"alt_grey_left_is_4",
                join({{alt_down()}, tap(0x25, 75, 0, LALT | ENHANCED), keypad(1), {alt_up()}}), {41}},
        KeyCase{"right_alt_keypad_digit",
                join({{press(platform::VK_MENU, 56, 0, RALT | ENHANCED)}, tap(0x66, 77, 0, RALT),
                      tap(0x65, 76, 0, RALT), {release(platform::VK_MENU, 56, 0, ENHANCED)}}),
                {65}},
        KeyCase{"alt_non_digit_is_a_key", join({{alt_down()}, tap(0x6A, 55, '*', LALT)}), {0, 55}},
        KeyCase{"alt_codes_in_a_row", join({alt_code({6, 5}), alt_code({6, 6})}), {65, 66}},
        // Releases other than Alt's, and events that are no key events.
        KeyCase{"release_alone", {release('A', 30, 'a')}, {}},
        KeyCase{"other_events_dropped",
                {other_event(platform::MOUSE_EVENT), press('A', 30, 'a'),
                 other_event(platform::FOCUS_EVENT), other_event(platform::MENU_EVENT),
                 other_event(platform::WINDOW_BUFFER_SIZE_EVENT), press('B', 48, 'b')},
                {'a', 'b'}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Extended codes -------------------------------------------------------------------

// One row per scan code of the table: the code with no modifier, Shift,
// Ctrl and Alt.
struct RemapRow {
    std::uint16_t scan, none, shift, ctrl, alt;
};

const RemapRow remap_table[] = {
    {2, 2, 2, 2, 120},     {3, 3, 3, 3, 121},     {4, 4, 4, 4, 122},     {5, 5, 5, 5, 123},
    {6, 6, 6, 6, 124},     {7, 7, 7, 7, 125},     {8, 8, 8, 8, 126},     {9, 9, 9, 9, 127},
    {10, 10, 10, 10, 128}, {11, 11, 11, 11, 129}, {12, 12, 12, 12, 130}, {13, 13, 13, 13, 131},
    {15, 15, 15, 148, 15}, {28, 28, 28, 28, 166}, {53, 53, 53, 149, 164}, {55, 55, 55, 150, 55},
    {59, 59, 84, 94, 104}, {60, 60, 85, 95, 105}, {61, 61, 86, 96, 106}, {62, 62, 87, 97, 107},
    {63, 63, 88, 98, 108}, {64, 64, 89, 99, 109}, {65, 65, 90, 100, 110}, {66, 66, 91, 101, 111},
    {67, 67, 92, 102, 112}, {68, 68, 93, 103, 113},
    {71, 71, 71, 119, 151}, {72, 72, 72, 141, 152}, {73, 73, 73, 132, 153}, {74, 74, 74, 142, 74},
    {75, 75, 75, 115, 155}, {76, 76, 76, 143, 76}, {77, 77, 77, 116, 157}, {78, 78, 78, 78, 78},
    {79, 79, 79, 117, 159}, {80, 80, 80, 145, 160}, {81, 81, 81, 118, 161}, {82, 82, 82, 146, 162},
    {83, 83, 83, 147, 163},
    {87, 133, 135, 137, 139}, {88, 134, 136, 138, 140},
    // Not in the table: the scan code itself in every column.
    {0, 0, 0, 0, 0},       {1, 1, 1, 1, 1},       {14, 14, 14, 14, 14},  {16, 16, 16, 16, 16},
    {54, 54, 54, 54, 54},  {56, 56, 56, 56, 56},  {58, 58, 58, 58, 58},  {69, 69, 69, 69, 69},
    {70, 70, 70, 70, 70},  {84, 84, 84, 84, 84},  {86, 86, 86, 86, 86},  {89, 89, 89, 89, 89},
    {300, 300, 300, 300, 300},
};

TEST(RemapScanCode, EveryColumnOfTheTable) {
    for (const RemapRow& r : remap_table) {
        SCOPED_TRACE("scan code " + std::to_string(r.scan));
        EXPECT_EQ(REMAPSCANCODE(r.scan, 0), r.none);
        EXPECT_EQ(REMAPSCANCODE(r.scan, SHIFT), r.shift);
        EXPECT_EQ(REMAPSCANCODE(r.scan, LCTRL), r.ctrl);
        EXPECT_EQ(REMAPSCANCODE(r.scan, RCTRL), r.ctrl);
        EXPECT_EQ(REMAPSCANCODE(r.scan, LALT), r.alt);
        EXPECT_EQ(REMAPSCANCODE(r.scan, RALT), r.alt);
        // Alt wins over Ctrl, Ctrl over Shift; other flags do not matter.
        EXPECT_EQ(REMAPSCANCODE(r.scan, LALT | LCTRL | SHIFT), r.alt);
        EXPECT_EQ(REMAPSCANCODE(r.scan, RCTRL | SHIFT), r.ctrl);
        EXPECT_EQ(REMAPSCANCODE(r.scan, ENHANCED | NUMLOCK | platform::CAPSLOCK_ON), r.none);
    }
}

TEST(RemapScanCode, CtrlKeypadKeysTable) {
    const std::uint8_t expected[13] = {119, 141, 132, 142, 115, 143, 116, 78, 117, 145, 118, 146, 147};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(CTRLKEYPADKEYS[i], expected[i]) << "scan code " << 71 + i;
}

// ---- Pending keys and waiting -----------------------------------------------------------

TEST_F(ConsoleTest, PendingKeyLeavesLaterEventsQueued) {
    start(80, 25, SMALL_RECT{0, 0, 79, 24});
    memory_platform::queue_text(u"ab");
    ASSERT_TRUE(KEYPRESSED());
    EXPECT_EQ(con().input.size(), 3u);  // a's release and both events of b
    ASSERT_TRUE(KEYPRESSED());
    EXPECT_EQ(con().input.size(), 3u);
    EXPECT_EQ(READKEY(), u'a');
    EXPECT_EQ(READKEY(), u'b');
}

TEST_F(ConsoleTest, ExtendedCodeStaysPendingAfterItsZero) {
    start(80, 25, SMALL_RECT{0, 0, 79, 24});
    memory_platform::queue_key(0x70, 59, 0);
    EXPECT_EQ(READKEY(), 0);
    EXPECT_TRUE(KEYPRESSED());
    EXPECT_EQ(SCANCODE, 59);
    EXPECT_EQ(READKEY(), 59);
    EXPECT_FALSE(KEYPRESSED());
}

TEST_F(ConsoleTest, AltReleaseWithCodeZeroKeepsCollecting) {
    start(80, 25, SMALL_RECT{0, 0, 79, 24});
    EXPECT_TRUE(keys_for(alt_code({0})).empty());
    EXPECT_TRUE(DOINGNUMCHARS);
    EXPECT_EQ(DOINGNUMCODE, 0);
    EXPECT_EQ(keys_for(alt_code({6, 7})), std::vector<int>{67});
    EXPECT_FALSE(DOINGNUMCHARS);
}

// READKEY polls and waits for input between polls: a key that arrives while it
// waits ends the wait.
TEST_F(ConsoleTest, ReadKeyWaitsForAKey) {
    start(80, 25, SMALL_RECT{0, 0, 79, 24});
    con().on_input_wait = [] {
        if (con().input_waits == 5) memory_platform::queue_key('X', 45, 'x');
    };
    EXPECT_EQ(READKEY(), u'x');
    EXPECT_EQ(con().input_waits, 5u);
}

// A modifier key, a release or a mouse event alone never ends the wait.
TEST_F(ConsoleTest, ReadKeyGoesOnWaitingWithoutAKey) {
    start(80, 25, SMALL_RECT{0, 0, 79, 24});
    for (const auto& e : join({tap(platform::VK_SHIFT, 42, 0, SHIFT), tap(platform::VK_MENU, 56, 0, LALT),
                               tap(platform::VK_CAPITAL, 58, 0), {release('A', 30, 'a')},
                               {other_event(platform::MOUSE_EVENT)}})) {
        memory_platform::queue_event(e);
    }
    EXPECT_THROW(READKEY(), memory_platform::KeyWaitGaveUp);
    EXPECT_TRUE(con().input.empty());
}

}  // namespace
}  // namespace console_test
