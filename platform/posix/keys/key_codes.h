// The keys of a PC keyboard as the console reports them: virtual key, set-1
// scan code, enhanced-key flag and the character the key gives on its own.
// Terminal encodings are mapped onto these.
#pragma once

#include <cstdint>

namespace posix_console {

enum class FunctionKey : std::uint8_t {
    none,
    up, down, right, left, home, end, page_up, page_down, insert, del, begin,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    enter, tab, backspace, escape,
    caps_lock, scroll_lock, num_lock, print_screen, pause, menu,
    kp_0, kp_1, kp_2, kp_3, kp_4, kp_5, kp_6, kp_7, kp_8, kp_9,
    kp_decimal, kp_divide, kp_multiply, kp_subtract, kp_add, kp_enter, kp_equal, kp_separator,
    kp_left, kp_right, kp_up, kp_down, kp_page_up, kp_page_down, kp_home, kp_end,
    kp_insert, kp_delete, kp_begin,
    left_shift, left_control, left_alt, left_super,
    right_shift, right_control, right_alt, right_super, level3_shift,
};

struct KeyIdentity {
    std::uint16_t virtual_key;
    std::uint16_t scan_code;
    bool enhanced;
    char16_t ch;  // the character the key types with no modifier, 0 if none
};

KeyIdentity function_key_identity(FunctionKey key);

// The key of the US layout that types an ASCII character and whether it
// needs Shift; virtual key 0 for a character no key types.
struct CharacterKey {
    std::uint16_t virtual_key;
    std::uint16_t scan_code;
    bool shift;
};
CharacterKey character_key(char32_t ch);

// The character the US layout types for a key with Shift held ('a' -> 'A',
// '1' -> '!'); the character itself where Shift changes nothing known.
char32_t shifted_character(char32_t ch);

// The byte a terminal sends for Ctrl with a key (Ctrl+A -> 1, Ctrl+[ -> 27);
// the character itself where Ctrl does not change it.
char32_t control_character(char32_t ch);

// Keys named by kitty's keyboard protocol numbers (CSI number u) and by the
// legacy forms CSI number ~, CSI letter and SS3 letter.
FunctionKey kitty_key(std::uint32_t number);
FunctionKey tilde_key(std::uint32_t number);
FunctionKey letter_key(char final);
FunctionKey ss3_key(char final);

bool is_modifier_key(FunctionKey key);

constexpr std::uint16_t VK_PACKET_KEY = 0xE7;  // a character typed without a key of its own

}  // namespace posix_console
