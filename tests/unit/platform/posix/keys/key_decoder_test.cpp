// The key decoder as one table: the bytes a terminal sends (in the
// chunks one read would return) and the console key events they must give.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/posix/keys/key_decoder.h"

using posix_console::KeyDecoder;
using namespace platform;

namespace {

// Byte strings go into a KeyDecoder and the key records it queues are compared with the expected
// ones. The table cases share one parameterised test, which builds a decoder in the case's mode,
// feeds the chunks in order, lets the wait run out if asked, and compares both lists as text. The
// single tests after the table cover what lasts from one feed to the next: held bytes, answers
// from the terminal, the count of bytes typed in the line mode, and pending requests. The queue
// grows over feeds, so later checks there count the earlier keys too.
constexpr DWORD ENH = ENHANCED_KEY, SHIFT = SHIFT_PRESSED, LALT = LEFT_ALT_PRESSED,
                RALT = RIGHT_ALT_PRESSED, LCTRL = LEFT_CTRL_PRESSED, RCTRL = RIGHT_CTRL_PRESSED;

// Holds what the cases compare of a KEY_EVENT_RECORD; the repeat count is left out because the
// table test checks it as 1 for every event.
struct Ev {
    bool down;
    WORD vk;
    WORD scan;
    // One UTF-16 unit, so a character outside the first plane needs two keys: U+1F600 comes as
    // 0xD83D and then 0xDE00.
    char16_t ch;
    // ENH tells apart keys that share a scan code: Home and keypad 7 both have 71, but only Home
    // carries the flag.
    DWORD state;
};

// Comparing text lets a failed check print readable events instead of raw bytes. Key codes,
// characters and state are hexadecimal and the scan code is decimal: the press of a gives "press
// vk=41 scan=30 ch=0061 state=000".
std::string describe(const Ev& e) {
    char s[80];
    std::snprintf(s, sizeof s, "%s vk=%02X scan=%u ch=%04X state=%03X", e.down ? "press  " : "release",
                  e.vk, e.scan, static_cast<unsigned>(e.ch), e.state);
    return s;
}

using Events = std::vector<Ev>;

// A plain terminal reports no releases, so one typed key is expected as a press followed at once
// by a release with the same character and state.
Events key(WORD vk, WORD scan, char16_t ch, DWORD state) {
    return {{true, vk, scan, ch, state}, {false, vk, scan, ch, state}};
}
Events press(WORD vk, WORD scan, char16_t ch, DWORD state) { return {{true, vk, scan, ch, state}}; }
Events release(WORD vk, WORD scan, char16_t ch, DWORD state) { return {{false, vk, scan, ch, state}}; }
// Keeps the left operand's events first, so a sum reads in typing order: a_key + bad is four
// events, the press and release of A and then those of U+FFFD.
Events operator+(Events a, const Events& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Events none;

enum Mode { tty, kitty };

struct Case {
    const char* name;
    Mode mode;
    std::vector<std::string> chunks;  // one read each
    bool expire;                      // the short wait runs out after the last chunk
    Events expected;
};

// These must stay above the table: objects in one source file are initialised in the order of
// their definition, and the table copies their contents.
const Events enter = key(0x0D, 28, 13, 0);
const Events a_key = key('A', 30, u'a', 0);
const Events b_key = key('B', 48, u'b', 0);
const Events bad = key(0xE7, 0, 0xFFFD, 0);  // U+FFFD, for bytes that are no UTF-8
// 103 bytes: Esc, the bracket, 100 digits and the final u. The case that splits it after 70 bytes
// leaves 32 digits and the u for the second read, and they must be swallowed too instead of
// turning into typed ones.
const std::string overlong = "\x1b[" + std::string(100, '1') + "u";

// The modifier parameter is one more than a bit mask of Shift 1, Alt 2, Ctrl 4, Caps Lock 64 and
// Num Lock 128: in "1;5D" the 5 gives 4, Ctrl, and kitty's 131 gives 130, Alt with Num Lock. In
// kitty's form a colon and the event type may follow, where 2 is a repeat and 3 a release. A
// control letter carries its place in the alphabet as its character, so byte 0x13 is 19, Ctrl+S.
// Literals such as "\x1b" "a" are split because a hex escape would take the a as another digit.
const Case cases[] = {
    // Text and control characters.
    {"letter", tty, {"a"}, false, a_key},
    {"capital letter carries Shift", tty, {"A"}, false, key('A', 30, u'A', SHIFT)},
    {"digit and minus", tty, {"5-"}, false, key('5', 6, u'5', 0) + key(0xBD, 12, u'-', 0)},
    {"shifted punctuation", tty, {"!"}, false, key('1', 2, u'!', SHIFT)},
    {"enter", tty, {"\r"}, false, enter},
    {"backspace as DEL", tty, {"\x7f"}, false, key(0x08, 14, 8, 0)},
    {"backspace as BS", tty, {"\x08"}, false, key(0x08, 14, 8, 0)},
    {"tab", tty, {"\t"}, false, key(0x09, 15, 9, 0)},
    {"shift tab", tty, {"\x1b[Z"}, false, key(0x09, 15, 9, SHIFT)},
    {"ctrl letter", tty, {"\x01\x13"}, false, key('A', 30, 1, LCTRL) + key('S', 31, 19, LCTRL)},
    {"line feed on a terminal is Ctrl+Enter", tty, {"\n"}, false, key(0x0D, 28, 10, LCTRL)},
    {"two-byte UTF-8", tty, {"\xc3\xa9"}, false, key(0xE7, 0, 0xE9, 0)},
    {"three-byte UTF-8", tty, {"\xe2\x82\xac"}, false, key(0xE7, 0, 0x20AC, 0)},
    {"four-byte UTF-8 gives both halves", tty, {"\xf0\x9f\x98\x80"}, false,
     key(0xE7, 0, 0xD83D, 0) + key(0xE7, 0, 0xDE00, 0)},

    // Esc and Alt.
    {"lone Esc waits for the rest", tty, {"\x1b"}, false, none},
    {"lone Esc after the wait", tty, {"\x1b"}, true, key(0x1B, 1, 27, 0)},
    {"two Escs after the wait", tty, {"\x1b\x1b"}, true, key(0x1B, 1, 27, 0) + key(0x1B, 1, 27, 0)},
    {"Esc then a key in a later read", tty, {"\x1b", "\x1b", "[A"}, false,
     key(0x26, 72, 0, ENH | LALT)},
    {"alt letter", tty, {"\x1b" "a"}, false, key('A', 30, u'a', LALT)},
    {"alt digit", tty, {"\x1b" "1"}, false, key('1', 2, u'1', LALT)},
    {"alt with UTF-8", tty, {"\x1b\xc3\xa9"}, false, key(0xE7, 0, 0xE9, LALT)},
    {"Esc [ alone is Alt+[", tty, {"\x1b["}, true, key(0xDB, 26, u'[', LALT)},
    {"Esc O alone is Alt+O", tty, {"\x1bO"}, true, key('O', 24, u'O', SHIFT | LALT)},

    // Cursor, editing and function keys with their modifier forms.
    {"up (CSI)", tty, {"\x1b[A"}, false, key(0x26, 72, 0, ENH)},
    {"up (SS3)", tty, {"\x1bOA"}, false, key(0x26, 72, 0, ENH)},
    {"ctrl left", tty, {"\x1b[1;5D"}, false, key(0x25, 75, 0, ENH | LCTRL)},
    {"shift home", tty, {"\x1b[1;2H"}, false, key(0x24, 71, 0, ENH | SHIFT)},
    {"home and end (tilde forms)", tty, {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}, false,
     key(0x24, 71, 0, ENH) + key(0x23, 79, 0, ENH) + key(0x24, 71, 0, ENH) + key(0x23, 79, 0, ENH)},
    {"insert delete page keys", tty, {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, false,
     key(0x2D, 82, 0, ENH) + key(0x2E, 83, 0, ENH) + key(0x21, 73, 0, ENH) + key(0x22, 81, 0, ENH)},
    {"alt page up", tty, {"\x1b[5;3~"}, false, key(0x21, 73, 0, ENH | LALT)},
    {"F1 in three encodings", tty, {"\x1bOP\x1b[11~\x1b[[A"}, false,
     key(0x70, 59, 0, 0) + key(0x70, 59, 0, 0) + key(0x70, 59, 0, 0)},
    {"ctrl F1", tty, {"\x1b[1;5P"}, false, key(0x70, 59, 0, LCTRL)},
    {"F5 to F10", tty, {"\x1b[15~\x1b[17~\x1b[21~"}, false,
     key(0x74, 63, 0, 0) + key(0x75, 64, 0, 0) + key(0x79, 68, 0, 0)},
    {"shift F12 and F11", tty, {"\x1b[24;2~\x1b[23~"}, false, key(0x7B, 88, 0, SHIFT) + key(0x7A, 87, 0, 0)},
    {"rxvt ctrl and shift forms", tty, {"\x1b[5^\x1bOd\x1b[c"}, false,
     key(0x21, 73, 0, ENH | LCTRL) + key(0x25, 75, 0, ENH | LCTRL) + key(0x27, 77, 0, ENH | SHIFT)},
    {"application keypad", tty, {"\x1bOq\x1bOw\x1bOM\x1bOo\x1bOk"}, false,
     key(0x61, 79, u'1', 0) + key(0x67, 71, u'7', 0) + key(0x0D, 28, 13, ENH) + key(0x6F, 53, u'/', ENH) +
         key(0x6B, 78, u'+', 0)},
    {"keypad 5 without Num Lock", tty, {"\x1b[E"}, false, key(0x0C, 76, 0, 0)},
    {"xterm modifyOtherKeys", tty, {"\x1b[27;5;97~"}, false, key('A', 30, 1, LCTRL)},

    // Reads that split keys.
    {"sequence split over reads", tty, {"\x1b", "[", "1;5", "A"}, false, key(0x26, 72, 0, ENH | LCTRL)},
    {"UTF-8 split over reads", tty, {"\xc3", "\xa9"}, false, key(0xE7, 0, 0xE9, 0)},
    {"unfinished UTF-8 is U+FFFD after the wait", tty, {"a\xe2\x82"}, true, a_key + bad},

    // Garbage and overlong sequences, and the keys around them.
    {"unknown final", tty, {"a\x1b[1;2;3X" "b"}, false, a_key + b_key},
    {"unknown tilde number", tty, {"a\x1b[99~b"}, false, a_key + b_key},
    {"overlong sequence", tty, {"a" + overlong + "b"}, false, a_key + b_key},
    {"overlong sequence over reads", tty, {"a" + overlong.substr(0, 70), overlong.substr(70) + "b"}, false,
     a_key + b_key},
    {"intermediate bytes", tty, {"a\x1b[ qb"}, false, a_key + b_key},
    {"control byte breaks a sequence", tty, {"\x1b[1\x01"}, false, key('A', 30, 1, LCTRL)},
    // Each byte that belongs to no sequence is one U+FFFD.
    {"invalid UTF-8 bytes", tty, {"\xff" "a\xc3(\xe0\x80\x80" "b\xed\xa0\x80" "a"}, false,
     bad + a_key + bad + key('9', 10, u'(', SHIFT) + bad + bad + bad + b_key + bad + bad + bad + a_key},
    {"huge parameter", tty, {"\x1b[99999999999u" "a"}, false, a_key},
    {"stray cursor report is no key while none is expected", tty, {"\x1b[?62;22c" "a"}, false, a_key},


    // Kitty's keyboard protocol.
    {"kitty text key press only", kitty, {"\x1b[97u"}, false, press('A', 30, u'a', 0)},
    {"kitty release", kitty, {"\x1b[97;1:3u"}, false, release('A', 30, u'a', 0)},
    {"kitty repeat is a press", kitty, {"\x1b[97;1:2u"}, false, press('A', 30, u'a', 0)},
    {"kitty shifted text", kitty, {"\x1b[97;2;65u"}, false, press('A', 30, u'A', SHIFT)},
    {"kitty shift without text", kitty, {"\x1b[49;2u"}, false, press('1', 2, u'!', SHIFT)},
    {"kitty caps lock", kitty, {"\x1b[97;65u"}, false, press('A', 30, u'A', CAPSLOCK_ON)},
    {"kitty ctrl letter", kitty, {"\x1b[115;5u"}, false, press('S', 31, 19, LCTRL)},
    {"kitty enter backspace escape tab", kitty, {"\x1b[13u\x1b[127u\x1b[27u\x1b[9;2u"}, false,
     press(0x0D, 28, 13, 0) + press(0x08, 14, 8, 0) + press(0x1B, 1, 27, 0) + press(0x09, 15, 9, SHIFT)},
    {"kitty arrow release", kitty, {"\x1b[1;1:3D"}, false, release(0x25, 75, 0, ENH)},
    {"kitty F3 and F12", kitty, {"\x1b[13~\x1b[24;5~"}, false, press(0x72, 61, 0, 0) + press(0x7B, 88, 0, LCTRL)},
    {"kitty modifier keys alone", kitty,
     {"\x1b[57441;2u\x1b[57441;1:3u\x1b[57448;5u\x1b[57448;1:3u"}, false,
     press(0x10, 42, 0, SHIFT) + release(0x10, 42, 0, 0) + press(0x11, 29, 0, ENH | RCTRL) +
         release(0x11, 29, 0, ENH)},
    {"kitty right ctrl side kept for the next key", kitty, {"\x1b[57448;5u\x1b[97;5u"}, false,
     press(0x11, 29, 0, ENH | RCTRL) + press('A', 30, 1, RCTRL)},
    {"kitty right alt", kitty, {"\x1b[57449;3u\x1b[120;3u"}, false,
     press(0x12, 56, 0, ENH | RALT) + press('X', 45, u'x', RALT)},
    {"kitty Alt+keypad 6 5", kitty,
     {"\x1b[57443;131u", "\x1b[57405;131u\x1b[57405;131:3u", "\x1b[57404;131u\x1b[57404;131:3u",
      "\x1b[57443;129:3u"},
     false,
     press(0x12, 56, 0, LALT | NUMLOCK_ON) + press(0x66, 77, u'6', LALT | NUMLOCK_ON) +
         release(0x66, 77, u'6', LALT | NUMLOCK_ON) + press(0x65, 76, u'5', LALT | NUMLOCK_ON) +
         release(0x65, 76, u'5', LALT | NUMLOCK_ON) + release(0x12, 56, 0, NUMLOCK_ON)},
    {"kitty keypad digits 0 2 4 8 9", kitty, {"\x1b[57399;129u\x1b[57401;129u\x1b[57403;129u\x1b[57407;129u\x1b[57408;129u"},
     false,
     press(0x60, 82, u'0', NUMLOCK_ON) + press(0x62, 80, u'2', NUMLOCK_ON) + press(0x64, 75, u'4', NUMLOCK_ON) +
         press(0x68, 72, u'8', NUMLOCK_ON) + press(0x69, 73, u'9', NUMLOCK_ON)},
    {"kitty keypad with Num Lock off", kitty, {"\x1b[57424u\x1b[57417u\x1b[57427u"}, false,
     press(0x23, 79, 0, 0) + press(0x25, 75, 0, 0) + press(0x0C, 76, 0, 0)},
    {"kitty keypad enter slash decimal", kitty, {"\x1b[57414u\x1b[57410u\x1b[57409;129u"}, false,
     press(0x0D, 28, 13, ENH) + press(0x6F, 53, u'/', ENH) + press(0x6E, 83, u'.', NUMLOCK_ON)},
    {"kitty base layout key names the key", kitty, {"\x1b[1081::113;1;1081u"}, false,
     press('Q', 16, 0x439, 0)},
    {"kitty text outside the first plane", kitty, {"\x1b[0;1;128512u"}, false,
     press(0xE7, 0, 0xD83D, 0) + press(0xE7, 0, 0xDE00, 0)},
    {"kitty media key dropped", kitty, {"\x1b[57428u" "a"}, false, press('A', 30, u'a', 0) + release('A', 30, u'a', 0)},
    {"kitty mode plain text still gives releases", kitty, {"a"}, false, a_key},
    {"kitty flags answer is no key", kitty, {"\x1b[?15u"}, false, none},
};

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, GivesTheEvents) {
    const Case& c = GetParam();
    KeyDecoder d({.kitty_mode = c.mode == kitty});
    for (const std::string& chunk : c.chunks) d.feed(chunk);
    // Without this call an unfinished sequence stays held and gives no event: a single Esc byte
    // yields nothing before it and a press and release of Esc after it.
    if (c.expire) d.expire();
    std::vector<std::string> got, want;
    for (const KEY_EVENT_RECORD& e : d.keys())
        got.push_back(describe({e.bKeyDown != 0, e.wVirtualKeyCode, e.wVirtualScanCode, e.UnicodeChar,
                                e.dwControlKeyState}));
    for (const Ev& e : c.expected) want.push_back(describe(e));
    // Whole lists are compared, so a missing, extra or reordered event fails as well as a wrong
    // field.
    EXPECT_EQ(got, want);
    for (const KEY_EVENT_RECORD& e : d.keys()) EXPECT_EQ(e.wRepeatCount, 1);
    // Running out of time must settle every held byte, or a leftover would join the next key.
    if (c.expire) {
        EXPECT_FALSE(d.holding());
    }
}

// Test names may hold only letters, digits and underscores, so "up (CSI)" becomes "up__CSI_". Two
// cases whose names differ only in punctuation would get the same name, which the test library
// rejects.
INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTable, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    // The cast is needed because isalnum is undefined for negative values other than EOF, which a
    // plain char can have.
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(KeyDecoder, HoldsOnlyWhileASequenceMayGoOn) {
    KeyDecoder d;
    d.feed("\x1b[1;");
    EXPECT_TRUE(d.holding());
    // Completes the sequence begun in the first feed, Ctrl+Up, so nothing is left to wait for.
    d.feed("5A");
    EXPECT_FALSE(d.holding());
    // 0xE2 opens a three-byte character, so the decoder has to wait for two more bytes.
    d.feed("\xe2");
    EXPECT_TRUE(d.holding());
}

TEST(KeyDecoder, TerminalAnswersAreRecognised) {
    KeyDecoder d;
    // Must come before the feed: a report that nobody expects is read as a key, since its form is
    // also that of a modified F3.
    d.expect_cursor_reports(1);
    // A typed x and three answers arrive in one read: keyboard flags, cursor position and device
    // attributes. Only the x may reach the key queue.
    d.feed("x\x1b[?1u\x1b[12;40R\x1b[?62;22c");
    ASSERT_TRUE(d.answers().cursor_report.has_value());
    EXPECT_EQ(d.answers().cursor_report->row, 12);
    EXPECT_EQ(d.answers().cursor_report->column, 40);
    EXPECT_TRUE(d.answers().kitty_flags_reported);
    EXPECT_EQ(d.answers().device_attributes_answers, 1);
    EXPECT_EQ(d.keys().size(), 2u);  // the x typed ahead, press and release
    EXPECT_EQ(d.answers().expected_cursor_reports, 0);
    // Once the report came, the same form is Ctrl+F3 again, and after the
    // flags' answer a press alone: kitty reports the release itself.
    EXPECT_TRUE(d.kitty_mode());
    // Here the 5 means Ctrl and scan code 61 is F3. The queue still holds the two events of x, so
    // the new press is the third, at index 2.
    d.feed("\x1b[1;5R");
    ASSERT_EQ(d.keys().size(), 3u);
    EXPECT_EQ(d.keys()[2].wVirtualScanCode, 61);
    EXPECT_EQ(d.keys()[2].dwControlKeyState, LCTRL);
    EXPECT_TRUE(d.keys()[2].bKeyDown);
}

TEST(KeyDecoder, LineFeedsTypedInTheLineModeAreEnterLaterOnesCtrlJ) {
    KeyDecoder d;
    d.typed_in_line_mode(5);  // "5\n-3\n" held by the line mode, then Ctrl+J
    // The count of 5 covers bytes, not keys, and carries over between feeds: three are used here
    // and two by the next "3\n", so the last line feed of that read falls outside it.
    d.feed("5\n-");
    d.feed("3\n\n");
    ASSERT_EQ(d.keys().size(), 12u);
    // Six bytes give a press and a release each, so byte i has the events 2i and 2i+1: the counted
    // line feeds are bytes 1 and 4, at 2, 3, 8 and 9, and the uncounted one starts at 10.
    for (std::size_t i : {2u, 3u, 8u, 9u}) {
        EXPECT_EQ(d.keys()[i].UnicodeChar, 13) << i;
        EXPECT_EQ(d.keys()[i].dwControlKeyState, 0u) << i;
    }
    EXPECT_EQ(d.keys()[10].UnicodeChar, 10);
    EXPECT_EQ(d.keys()[10].dwControlKeyState, LCTRL);
    // The count is used up for good; a further read does not start it again.
    d.feed("\n");
    EXPECT_EQ(d.keys().back().UnicodeChar, 10);
}

TEST(KeyDecoder, KittyCtrlCIsTheInterruptRequestNotAKey) {
    KeyDecoder d({.kitty_mode = true});
    // 99 is the code of c and the 5 stands for Ctrl.
    d.feed("\x1b[99;5u");
    EXPECT_TRUE(d.keys().empty());
    EXPECT_EQ(d.take_request(), KeyDecoder::Request::interrupt);
    // Taking a request also clears it, so one Ctrl+C is acted on once.
    EXPECT_EQ(d.take_request(), KeyDecoder::Request::none);
    d.feed("\x1b[122;5u");  // Ctrl+Z
    EXPECT_EQ(d.take_request(), KeyDecoder::Request::suspend);
    d.feed("\x1b[99u");  // c alone is a key
    // The single event is this press, which shows that Ctrl+Z queued no key either.
    EXPECT_EQ(d.keys().size(), 1u);
}

}  // namespace
