/*
 * Translates between the way terminals name keys and the way a Windows console reports them.
 * kitty_key, tilde_key, letter_key and ss3_key turn the numbers and letters of terminal sequences
 * into a FunctionKey, and function_key_identity turns that into a virtual key, scan code, enhanced
 * flag and character. character_key, shifted_character and control_character work on typed
 * characters instead, by the US layout. The functions keep no state and read constant tables;
 * several do arithmetic on FunctionKey values, so the order of that enumeration is part of their
 * logic.
 */
#include "platform/posix/keys/key_codes.h"

namespace posix_console {

namespace {

// Virtual keys (Windows numbering).
constexpr std::uint16_t vk_back = 0x08, vk_tab = 0x09, vk_clear = 0x0C, vk_return = 0x0D,
                        vk_shift = 0x10, vk_control = 0x11, vk_menu = 0x12, vk_pause = 0x13,
                        vk_capital = 0x14, vk_escape = 0x1B, vk_space = 0x20, vk_prior = 0x21,
                        vk_next = 0x22, vk_end = 0x23, vk_home = 0x24, vk_left = 0x25,
                        vk_up = 0x26, vk_right = 0x27, vk_down = 0x28, vk_snapshot = 0x2C,
                        vk_insert = 0x2D, vk_delete = 0x2E, vk_lwin = 0x5B, vk_rwin = 0x5C,
                        vk_apps = 0x5D, vk_numpad0 = 0x60, vk_multiply = 0x6A, vk_add = 0x6B,
                        vk_separator = 0x6C, vk_subtract = 0x6D, vk_decimal = 0x6E,
                        vk_divide = 0x6F, vk_f1 = 0x70, vk_numlock = 0x90, vk_scroll = 0x91,
                        vk_oem_1 = 0xBA, vk_oem_plus = 0xBB, vk_oem_comma = 0xBC,
                        vk_oem_minus = 0xBD, vk_oem_period = 0xBE, vk_oem_2 = 0xBF,
                        vk_oem_3 = 0xC0, vk_oem_4 = 0xDB, vk_oem_5 = 0xDC, vk_oem_6 = 0xDD,
                        vk_oem_7 = 0xDE;

// Set-1 scan codes of the letters a to z.
constexpr std::uint8_t letter_scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// One key that types two characters, without and with Shift. The table is searched both ways: from
// either character to the key, and from the plain character to the shifted one.
struct Punctuation {
    char plain;
    char shifted;
    std::uint16_t virtual_key;
    std::uint16_t scan_code;
};
constexpr Punctuation punctuation[] = {
    {'-', '_', vk_oem_minus, 12},  {'=', '+', vk_oem_plus, 13},   {'[', '{', vk_oem_4, 26},
    {']', '}', vk_oem_6, 27},      {'\\', '|', vk_oem_5, 43},     {';', ':', vk_oem_1, 39},
    {'\'', '"', vk_oem_7, 40},     {',', '<', vk_oem_comma, 51},  {'.', '>', vk_oem_period, 52},
    {'/', '?', vk_oem_2, 53},      {'`', '~', vk_oem_3, 41},
};
// The index is the digit, so 0 gives ')' and 5 gives '%'. The closing NUL is an eleventh element,
// which the searches must not reach.
constexpr char shifted_digits[] = ")!@#$%^&*(";  // Shift with 0 to 9

// Scan codes of the keypad positions 0 to 9.
constexpr std::uint8_t keypad_scan[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};

}  // namespace

// Keys with values of their own are listed in the switch; F1 to F10 and the keypad digits are
// computed after it, because both their virtual keys and their enumerators run in sequence. A
// virtual key of 0 in the result means that there is no such key, and function_key in the decoder
// drops it.
KeyIdentity function_key_identity(FunctionKey key) {
    using K = FunctionKey;
    switch (key) {
    case K::up: return {vk_up, 72, true, 0};
    case K::down: return {vk_down, 80, true, 0};
    case K::right: return {vk_right, 77, true, 0};
    case K::left: return {vk_left, 75, true, 0};
    case K::home: return {vk_home, 71, true, 0};
    case K::end: return {vk_end, 79, true, 0};
    case K::page_up: return {vk_prior, 73, true, 0};
    case K::page_down: return {vk_next, 81, true, 0};
    case K::insert: return {vk_insert, 82, true, 0};
    case K::del: return {vk_delete, 83, true, 0};
    case K::begin: return {vk_clear, 76, false, 0};
    // F11 and F12 cannot join the computed range below: their virtual keys follow on from F10, but
    // their scan codes jump from 68 to 87.
    case K::f11: return {vk_f1 + 10, 87, false, 0};
    case K::f12: return {vk_f1 + 11, 88, false, 0};
    case K::enter: return {vk_return, 28, false, 13};
    case K::tab: return {vk_tab, 15, false, 9};
    case K::backspace: return {vk_back, 14, false, 8};
    case K::escape: return {vk_escape, 1, false, 27};
    case K::caps_lock: return {vk_capital, 58, false, 0};
    case K::scroll_lock: return {vk_scroll, 70, false, 0};
    // Num Lock and Pause share scan code 69; the virtual key and the enhanced flag tell them
    // apart.
    case K::num_lock: return {vk_numlock, 69, true, 0};
    case K::print_screen: return {vk_snapshot, 55, true, 0};
    case K::pause: return {vk_pause, 69, false, 0};
    case K::menu: return {vk_apps, 93, true, 0};
    case K::kp_decimal: return {vk_decimal, 83, false, u'.'};
    case K::kp_divide: return {vk_divide, 53, true, u'/'};
    case K::kp_multiply: return {vk_multiply, 55, false, u'*'};
    case K::kp_subtract: return {vk_subtract, 74, false, u'-'};
    case K::kp_add: return {vk_add, 78, false, u'+'};
    // Differs from the main Enter key in the enhanced flag alone.
    case K::kp_enter: return {vk_return, 28, true, 13};
    case K::kp_equal: return {vk_oem_plus, 13, false, u'='};
    case K::kp_separator: return {vk_separator, 83, false, u','};
    // The keypad's cursor keys (Num Lock off) share the scan codes of the
    // grey keys but are not enhanced.
    case K::kp_left: return {vk_left, 75, false, 0};
    case K::kp_right: return {vk_right, 77, false, 0};
    case K::kp_up: return {vk_up, 72, false, 0};
    case K::kp_down: return {vk_down, 80, false, 0};
    case K::kp_page_up: return {vk_prior, 73, false, 0};
    case K::kp_page_down: return {vk_next, 81, false, 0};
    case K::kp_home: return {vk_home, 71, false, 0};
    case K::kp_end: return {vk_end, 79, false, 0};
    case K::kp_insert: return {vk_insert, 82, false, 0};
    case K::kp_delete: return {vk_delete, 83, false, 0};
    case K::kp_begin: return {vk_clear, 76, false, 0};
    case K::left_shift: return {vk_shift, 42, false, 0};
    case K::right_shift: return {vk_shift, 54, false, 0};
    case K::left_control: return {vk_control, 29, false, 0};
    case K::right_control: return {vk_control, 29, true, 0};
    case K::left_alt: return {vk_menu, 56, false, 0};
    case K::right_alt:
    case K::level3_shift: return {vk_menu, 56, true, 0};
    case K::left_super: return {vk_lwin, 91, true, 0};
    case K::right_super: return {vk_rwin, 92, true, 0};
    default: break;
    }
    // Needs f1 to f10 to stay adjacent in the enumeration. F5 is 4 steps after F1, which gives
    // virtual key 0x74 and scan code 63.
    if (key >= K::f1 && key <= K::f10) {
        auto n = static_cast<std::uint16_t>(static_cast<int>(key) - static_cast<int>(K::f1));
        return {static_cast<std::uint16_t>(vk_f1 + n), static_cast<std::uint16_t>(59 + n), false, 0};
    }
    // The keypad scan codes follow the physical rows, not the digits, hence the table: keypad 7
    // gives virtual key 0x67, scan code 71 and the character '7'.
    if (key >= K::kp_0 && key <= K::kp_9) {
        int d = static_cast<int>(key) - static_cast<int>(K::kp_0);
        return {static_cast<std::uint16_t>(vk_numpad0 + d), keypad_scan[d], false,
                static_cast<char16_t>(u'0' + d)};
    }
    return {0, 0, false, 0};
}

// Tries letters, digits and space by range, then the shifted digits and the punctuation table.
// Virtual keys of letters and digits equal their upper-case ASCII codes, so 'c' and 'C' both give
// 'C' with scan code 46 and differ only in shift.
CharacterKey character_key(char32_t ch) {
    if (ch >= 'a' && ch <= 'z') return {static_cast<std::uint16_t>(ch - 'a' + 'A'), letter_scan[ch - 'a'], false};
    if (ch >= 'A' && ch <= 'Z') return {static_cast<std::uint16_t>(ch), letter_scan[ch - 'A'], true};
    // The digit row starts at scan code 2 with '1', so '5' gives 6. '0' sits after '9' on the
    // keyboard and is handled on its own.
    if (ch >= '1' && ch <= '9') return {static_cast<std::uint16_t>(ch), static_cast<std::uint16_t>(ch - '1' + 2), false};
    if (ch == '0') return {'0', 11, false};
    if (ch == ' ') return {vk_space, 57, false};
    // Finds the digit whose key types this character and reuses that key's answer: '%' is at index
    // 5, so the result is key '5', scan code 6, with Shift. The inner call gets a digit and
    // returns before this loop, so the recursion is one level deep. The bound of 10 leaves out the
    // closing NUL; otherwise character 0 would match.
    for (int d = 0; d < 10; ++d)
        if (ch == static_cast<char32_t>(shifted_digits[d])) {
            CharacterKey k = character_key(static_cast<char32_t>('0' + d));
            k.shift = true;
            return k;
        }
    for (const Punctuation& p : punctuation) {
        if (ch == static_cast<char32_t>(p.plain)) return {p.virtual_key, p.scan_code, false};
        if (ch == static_cast<char32_t>(p.shifted)) return {p.virtual_key, p.scan_code, true};
    }
    return {0, 0, false};
}

// Characters that already need Shift, such as 'A' or '!', match no branch and come back unchanged,
// as do those outside ASCII.
char32_t shifted_character(char32_t ch) {
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 'A';
    if (ch >= '0' && ch <= '9') return static_cast<char32_t>(shifted_digits[ch - '0']);
    for (const Punctuation& p : punctuation)
        if (ch == static_cast<char32_t>(p.plain)) return static_cast<char32_t>(p.shifted);
    return ch;
}

// Letters map to their place in the alphabet, so 'c' gives 3. The digits 2 to 8 give the same
// codes as the punctuation listed beside them, so Ctrl+4 and Ctrl+Backslash both give 28. Digits
// such as '1' and '9' have no control code and stay as they are.
char32_t control_character(char32_t ch) {
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 1;
    switch (ch) {
    case ' ': case '2': case '@': return 0;
    case '3': case '[': return 27;
    case '4': case '\\': return 28;
    case '5': case ']': return 29;
    case '6': case '^': case '~': return 30;
    case '7': case '/': case '_': return 31;
    case '8': case '?': return 127;
    default: return ch;
    }
}

// The numbers 9, 13, 27 and 127 are the keys' ASCII codes; the others lie in Unicode's private-use
// area, where they cannot clash with typed characters. The result none tells kitty_key_event to
// look at the number as a character instead.
FunctionKey kitty_key(std::uint32_t number) {
    using K = FunctionKey;
    switch (number) {
    case 27: return K::escape;
    case 13: return K::enter;
    case 9: return K::tab;
    case 127: return K::backspace;
    case 57358: return K::caps_lock;
    case 57359: return K::scroll_lock;
    case 57360: return K::num_lock;
    case 57361: return K::print_screen;
    case 57362: return K::pause;
    case 57363: return K::menu;
    case 57441: return K::left_shift;
    case 57442: return K::left_control;
    case 57443: return K::left_alt;
    case 57444: return K::left_super;
    case 57447: return K::right_shift;
    case 57448: return K::right_control;
    case 57449: return K::right_alt;
    case 57450: return K::right_super;
    case 57453: return K::level3_shift;
    default: break;
    }
    // KP_0 (57399) to KP_BEGIN (57427) run in the order of the enumeration.
    if (number >= 57399 && number <= 57427)
        return static_cast<K>(static_cast<int>(K::kp_0) + static_cast<int>(number - 57399));
    return K::none;
}

// Home and End have two numbers each, since terminals differ in which they send. The numbers leave
// gaps at 16 and 22, so the function keys are listed one by one and not computed.
FunctionKey tilde_key(std::uint32_t number) {
    using K = FunctionKey;
    switch (number) {
    case 1: case 7: return K::home;
    case 2: return K::insert;
    case 3: return K::del;
    case 4: case 8: return K::end;
    case 5: return K::page_up;
    case 6: return K::page_down;
    case 11: return K::f1;
    case 12: return K::f2;
    case 13: return K::f3;
    case 14: return K::f4;
    case 15: return K::f5;
    case 17: return K::f6;
    case 18: return K::f7;
    case 19: return K::f8;
    case 20: return K::f9;
    case 21: return K::f10;
    case 23: return K::f11;
    case 24: return K::f12;
    case 29: return K::menu;
    case 57427: return K::kp_begin;
    default: return K::none;
    }
}

// Serves both CSI and SS3 sequences: csi_sequence calls it directly and ss3_key falls back to it.
FunctionKey letter_key(char final) {
    using K = FunctionKey;
    switch (final) {
    case 'A': return K::up;
    case 'B': return K::down;
    case 'C': return K::right;
    case 'D': return K::left;
    case 'E': return K::begin;
    case 'F': return K::end;
    case 'H': return K::home;
    case 'P': return K::f1;
    case 'Q': return K::f2;
    case 'R': return K::f3;
    case 'S': return K::f4;
    default: return K::none;
    }
}

// Case matters here: 'p' is keypad 0, while 'P' is left to letter_key and gives F1. The digits
// rely on kp_0 to kp_9 being adjacent, so 'w' is 7 steps on and gives kp_7.
FunctionKey ss3_key(char final) {
    using K = FunctionKey;
    if (final >= 'p' && final <= 'y') return static_cast<K>(static_cast<int>(K::kp_0) + (final - 'p'));
    switch (final) {
    case 'M': return K::kp_enter;
    case 'j': return K::kp_multiply;
    case 'k': return K::kp_add;
    case 'l': return K::kp_separator;
    case 'm': return K::kp_subtract;
    case 'n': return K::kp_decimal;
    case 'o': return K::kp_divide;
    case 'X': return K::kp_equal;
    default: return letter_key(final);
    }
}

// The modifier keys must stay together at the end of the enumeration, from left_shift to
// level3_shift. The range takes in the Super keys too, for which function_key tracks no held
// state.
bool is_modifier_key(FunctionKey key) {
    return key >= FunctionKey::left_shift && key <= FunctionKey::level3_shift;
}

}  // namespace posix_console
