/*
 * Turns the bytes a terminal sends into console key records. feed appends them to pending_, and
 * process walks that buffer through decode_at, whose helpers pick out escape sequences, SS3 keys
 * and UTF-8 characters and return how many bytes they used, 0 meaning more must come. What they
 * recognise as a key goes through function_key, text_key, byte_key or character, and emit puts the
 * records into keys_. An incomplete tail stays in pending_ until more bytes arrive or expire
 * forces a decision. The held modifier keys and kitty_mode_ outlast a call, so bytes must be fed
 * in arrival order.
 */
#include "platform/posix/keys/key_decoder.h"

#include <algorithm>

#include "platform/common/codepage.h"

namespace posix_console {

using platform::DWORD;

namespace {

// Longer than any key sequence or answer a terminal sends.
constexpr std::size_t max_sequence_length = 64;

// Terminals send the modifiers as 1 plus the sum of these bits, so 5 is Ctrl and 6 is Ctrl+Shift.
// Code that reads a modifier parameter takes the 1 off first.
constexpr std::uint32_t shift_bit = 1, alt_bit = 2, ctrl_bit = 4, caps_lock_bit = 64,
                        num_lock_bit = 128;
// The code tests for release alone, so an event type of 2, a key repeat, counts as a press.
constexpr std::uint32_t event_press = 1, event_release = 3;

bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool is_parameter_or_intermediate(unsigned char c) { return c >= 0x20 && c <= 0x3F; }

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
    std::size_t start = pending_.size();
    pending_.append(bytes);
    // line_mode_bytes_ counts the coming bytes that still need their line feed turned back into a
    // carriage return; without that, byte_key would report Ctrl+Enter for Enter. The count carries
    // over between calls: with 5 due and 3 arriving, 3 are translated and 2 remain. Bytes already
    // in pending_ are not touched again.
    std::size_t translated = std::min(line_mode_bytes_, bytes.size());
    for (std::size_t i = start; i < start + translated; ++i)
        if (pending_[i] == '\n') pending_[i] = '\r';
    line_mode_bytes_ -= translated;
    process(false);
}

// Decides what feed had to leave open: a lone Esc becomes the Escape key and a cut-off sequence is
// typed or dropped. With expired set, the decoding does not ask for more bytes, so pending_ ends
// up empty.
void KeyDecoder::expire() { process(true); }

// Decodes until the buffer is used up or a helper returns 0. The used bytes are erased once at the
// end, so positions and string views into pending_ stay valid while the helpers run.
void KeyDecoder::process(bool expired) {
    std::size_t pos = 0;
    while (pos < pending_.size()) {
        std::size_t used = decode_at(pos, expired);
        if (used == 0) break;
        pos += used;
    }
    pending_.erase(0, pos);
}

std::size_t KeyDecoder::decode_at(std::size_t pos, bool expired) {
    auto b = static_cast<unsigned char>(pending_[pos]);
    if (discarding_) {
        // The rest of an overlong sequence, up to and with its final byte.
        if (is_parameter_or_intermediate(b)) return 1;
        // A final byte ends the overlong sequence and is swallowed with it. Another byte, such as
        // Esc or a control character, also ends it but is then decoded as the start of something
        // new.
        discarding_ = false;
        if (is_final(b)) return 1;
    }
    if (b == 0x1B) return decode_escape(pos, expired, false);
    return decode_character(pos, expired, false);
}

// The byte at pos is an Esc. alt is set when an Esc before it has already been taken as Alt, and
// it keeps the recursion below to one level.
std::size_t KeyDecoder::decode_escape(std::size_t pos, bool expired, bool alt) {
    std::size_t avail = pending_.size() - pos;
    if (avail == 1) {
        if (!expired) return 0;
        function_key(FunctionKey::escape, {.alt = alt});
        return 1;
    }
    auto next = static_cast<unsigned char>(pending_[pos + 1]);
    if (next == '[') return decode_csi(pos, expired, alt);
    if (next == 'O') return decode_ss3(pos, expired, alt);
    // Esc Esc [ A is Alt+Up: the inner call uses 3 bytes and this one adds 1. If the inner
    // sequence is incomplete, the 0 is passed on so that both Escs stay in pending_.
    if (next == 0x1B && !alt) {
        // Esc before a sequence is Alt with that key; otherwise a key of its own.
        if (avail == 2 && !expired) return 0;
        if (avail > 2 && (pending_[pos + 2] == '[' || pending_[pos + 2] == 'O')) {
            std::size_t used = decode_escape(pos + 1, expired, true);
            return used == 0 ? 0 : 1 + used;
        }
        // Only the first Esc is used up; the second is decoded in the next round, so Esc Esc x
        // gives Escape and then Alt+x.
        function_key(FunctionKey::escape, {});
        return 1;
    }
    std::size_t used = decode_character(pos + 1, expired, true);
    return used == 0 ? 0 : 1 + used;
}

// Looks for the final byte and hands what stands before it to csi_sequence. The returned lengths
// count from the Esc at pos, also where the sequence yields no key.
std::size_t KeyDecoder::decode_csi(std::size_t pos, bool expired, bool alt) {
    const std::size_t size = pending_.size();
    std::size_t first = pos + 2;
    if (first < size && pending_[first] == '[') {
        // The Linux console's F1 to F5: CSI [ A to CSI [ E.
        if (first + 1 >= size) return expired ? size - pos : 0;
        char f = pending_[first + 1];
        if (f >= 'A' && f <= 'E')
            function_key(static_cast<FunctionKey>(static_cast<int>(FunctionKey::f1) + (f - 'A')),
                         {.alt = alt});
        // With a letter outside A to E, only the first 3 bytes are dropped and the letter is
        // decoded on its own.
        return f >= 'A' && f <= 'E' ? 4 : 3;
    }
    for (std::size_t j = first; j < size; ++j) {
        auto c = static_cast<unsigned char>(pending_[j]);
        if (is_parameter_or_intermediate(c)) {
            // Keeps pending_ from growing without end when no final byte comes. The 64 bytes so
            // far are dropped, and discarding_ makes decode_at skip the rest, which would
            // otherwise be typed as text.
            if (j - pos >= max_sequence_length) {
                discarding_ = true;
                return j - pos;
            }
            continue;
        }
        if (is_final(c)) {
            csi_sequence(std::string_view(pending_).substr(first, j - first), static_cast<char>(c), alt);
            return j + 1 - pos;
        }
        // A byte that cannot be part of a sequence: what came before it is dropped.
        return j - pos;
    }
    if (!expired) return 0;
    // Time ran out after Esc [ alone, which is what Alt+[ sends. A longer unfinished sequence
    // cannot be a key typed by hand and is dropped.
    if (size - pos == 2) {
        character(U'[', true);
        return 2;
    }
    return size - pos;
}

// Takes Esc O, up to three digits of modifiers and a letter: Esc O 5 P is Ctrl+F1. Esc O with
// nothing after it is ambiguous with Alt+O, so it waits until expiry settles it.
std::size_t KeyDecoder::decode_ss3(std::size_t pos, bool expired, bool alt) {
    const std::size_t size = pending_.size();
    std::size_t first = pos + 2;
    if (first >= size) {
        if (!expired) return 0;
        character(U'O', true);
        return 2;
    }
    std::size_t j = first;
    std::uint32_t modifiers = 0;
    while (j < size && pending_[j] >= '0' && pending_[j] <= '9' && j - first < 3)
        modifiers = modifiers * 10 + static_cast<std::uint32_t>(pending_[j++] - '0');
    if (j >= size) return expired ? size - pos : 0;
    // Without digits the value is 1, which stands for no modifiers.
    if (j == first) modifiers = 1;
    char f = pending_[j];
    if (f >= 'a' && f <= 'd') {
        // rxvt: Ctrl with the cursor keys.
        constexpr FunctionKey arrows[] = {FunctionKey::up, FunctionKey::down, FunctionKey::right,
                                          FunctionKey::left};
        function_key(arrows[f - 'a'], {.modifiers = 1 + ctrl_bit, .alt = alt});
    } else {
        function_key(ss3_key(f), {.modifiers = modifiers, .alt = alt});
    }
    // A byte that cannot end a sequence is left in place and decoded next. No key was sent for it,
    // since ss3_key gives none and function_key ignores that.
    return is_final(static_cast<unsigned char>(f)) ? j + 1 - pos : j - pos;
}

// Decodes one ASCII byte or one UTF-8 sequence. Returns 0 only while a valid start still lacks
// bytes and the time has not run out.
std::size_t KeyDecoder::decode_character(std::size_t pos, bool expired, bool alt) {
    const std::size_t size = pending_.size();
    auto b = static_cast<unsigned char>(pending_[pos]);
    if (b < 0x80) {
        byte_key(b, alt);
        return 1;
    }
    std::size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    // What is no UTF-8 (a stray continuation byte, a byte that starts no
    // sequence, a sequence cut short) is typed as U+FFFD, never dropped.
    constexpr char32_t replacement = 0xFFFD;
    if (length == 0) {
        character(replacement, alt);
        return 1;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For E2 82
    // AC the value goes 0x2, 0x82, 0x20AC.
    char32_t cp = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if (pos + k >= size) {
            if (!expired) return 0;
            character(replacement, alt);
            return size - pos;
        }
        auto c = static_cast<unsigned char>(pending_[pos + k]);
        unsigned char low = 0x80, high = 0xBF;
        if (k == 1) {
            // No overlong forms, no surrogates, nothing above U+10FFFF.
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        }
        // Returns k, not length, so that the offending byte is kept: E2 followed by 'A' types
        // U+FFFD and then 'A'.
        if (c < low || c > high) {
            character(replacement, alt);
            return k;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    character(cp, alt);
    return length;
}

void KeyDecoder::csi_sequence(std::string_view params, char final, bool alt) {
    // Intermediates and stray leaders: nothing this decoder knows.
    std::optional<CsiParameters> parsed = parse_csi_parameters(params);
    if (!parsed) return;
    const CsiParameters& p = *parsed;
    // Answers to queries must be picked out before the key tables are tried, since both use the
    // same CSI form; an answer is not passed on as a key.
    TerminalAnswers::Answer answer = answers_.take(p, final);
    // What the terminal sends after its answer to the flags query is taken
    // as kitty's: the flags are pushed at once.
    if (answer == TerminalAnswers::Answer::keyboard_flags) kitty_mode_ = true;
    if (answer != TerminalAnswers::Answer::none || p.leader != 0) return;
    if (final == 'u') {
        kitty_key_event(p, alt);
        return;
    }
    // Missing parameters count as 1, so a bare CSI A is Up without modifiers. In CSI 1;5:3 A the
    // second field holds modifiers 5 and event type 3: Ctrl+Up released.
    std::uint32_t number = p.get(0).value_or(1);
    std::uint32_t modifiers = p.get(1).value_or(1);
    const KeyReport reported = {.modifiers = modifiers,
                                .event_type = p.get(1, 1).value_or(event_press),
                                .alt = alt,
                                .reports_release = kitty_mode_};
    switch (final) {
    case '~':
        if (number == 27 && p.get(2)) {
            // xterm's modifyOtherKeys: CSI 27 ; modifiers ; character ~
            text_key(*p.get(2), {.modifiers = modifiers, .alt = alt});
            return;
        }
        function_key(tilde_key(number), reported);
        return;
    case '^':  // rxvt: Ctrl, and Ctrl+Shift, with the editing and function keys
    case '@':
        function_key(tilde_key(number),
                     {.modifiers = 1 + ctrl_bit + (final == '@' ? shift_bit : 0), .alt = alt});
        return;
    case 'Z': {
        KeyReport shift_tab = reported;
        // Shift is set as a bit and not added, so a Shift already reported is not counted twice: 1
        // becomes 2, 2 stays 2 and 5 becomes 6.
        shift_tab.modifiers = ((modifiers - 1) | shift_bit) + 1;
        function_key(FunctionKey::tab, shift_tab);
        return;
    }
    case 'a': case 'b': case 'c': case 'd': {
        // rxvt: Shift with the cursor keys.
        constexpr FunctionKey arrows[] = {FunctionKey::up, FunctionKey::down, FunctionKey::right,
                                          FunctionKey::left};
        function_key(arrows[final - 'a'], {.modifiers = 1 + shift_bit, .alt = alt});
        return;
    }
    default:
        function_key(letter_key(final), reported);
    }
}

// The first field holds the key, its shifted form and its base-layout key, the second the
// modifiers and event type, the third the typed text. CSI 97:65;2;65u is the key 'a' with Shift,
// typing 'A'. A sequence without a key number is ignored.
void KeyDecoder::kitty_key_event(const CsiParameters& p, bool alt) {
    std::optional<std::uint32_t> code = p.get(0);
    if (!code) return;
    KeyReport report = {.modifiers = p.get(1).value_or(1),
                        .event_type = p.get(1, 1).value_or(event_press),
                        .alt = alt,
                        .reports_release = kitty_mode_,
                        .text = {},
                        .shifted = p.get(0, 1),
                        .base = p.get(0, 2)};
    if (p.fields.size() > 2)
        for (const auto& cp : p.fields[2])
            if (cp) report.text.push_back(*cp);
    // Named keys come first, because numbers such as 13 or 27 would otherwise be taken as
    // characters.
    FunctionKey key = kitty_key(*code);
    if (key != FunctionKey::none) {
        function_key(key, report);
    } else if (*code < 57344 || *code > 63743) {
        // Private-use numbers this console has no key for (media keys, F13
        // and above) are dropped.
        text_key(*code, report);
    }
}

// Finds the character and the key position separately. For the character, text sent by the
// terminal wins, then Ctrl, then Shift, then Caps Lock, which changes only a to z.
void KeyDecoder::text_key(char32_t key, const KeyReport& report) {
    std::uint32_t bits = report.modifiers > 0 ? report.modifiers - 1 : 0;
    char32_t ch;
    if (!report.text.empty())
        ch = report.text[0];
    else if (bits & ctrl_bit)
        ch = control_character(key);
    else if (bits & shift_bit)
        ch = report.shifted ? *report.shifted : shifted_character(key);
    else if ((bits & caps_lock_bit) && key >= 'a' && key <= 'z')
        ch = key - 'a' + 'A';
    else
        ch = key;

    // An interrupt, quit or suspend character becomes a request and is not put into keys_. ch 0 is
    // left out, so Ctrl+Space cannot match an option that is 0. request_ holds one value, and a
    // later request replaces an earlier one.
    if (report.event_type != event_release && (bits & ctrl_bit) && ch != 0) {
        Request r = ch == options_.interrupt_char ? Request::interrupt
                    : ch == options_.quit_char    ? Request::quit
                    : ch == options_.suspend_char ? Request::suspend
                                                  : Request::none;
        if (r != Request::none) {
            request_ = r;
            return;
        }
    }

    // The base-layout key names the position when another layout is active: key 1089 with base 99
    // gives virtual key 'C' and scan code 46 but still types character 1089. Without a base, a key
    // outside ASCII has no position and becomes VK_PACKET_KEY.
    char32_t identity = report.base && *report.base != 0 ? *report.base : key;
    CharacterKey k = identity < 0x80 ? character_key(identity) : CharacterKey{0, 0, false};
    if (k.virtual_key == 0) k = {VK_PACKET_KEY, 0, false};
    DWORD state = control_state(bits) | (report.alt ? platform::LEFT_ALT_PRESSED : 0);
    emit({.virtual_key = k.virtual_key, .scan_code = k.scan_code, .ch = ch, .state = state}, report);
}

void KeyDecoder::function_key(FunctionKey key, const KeyReport& report) {
    KeyIdentity id = function_key_identity(key);
    // Callers pass on whatever the key tables return; FunctionKey::none ends here.
    if (id.virtual_key == 0) return;
    std::uint32_t bits = report.modifiers > 0 ? report.modifiers - 1 : 0;
    DWORD state;
    // For a modifier's own event the held flags are updated first and the state is built from
    // them, so pressing left Shift already shows Shift and releasing it no longer does, unless the
    // right one is held. Only the lock bits come from the report.
    if (is_modifier_key(key)) {
        bool down = report.event_type != event_release;
        switch (key) {
        case FunctionKey::left_shift: left_shift_ = down; break;
        case FunctionKey::right_shift: right_shift_ = down; break;
        case FunctionKey::left_control: left_ctrl_ = down; break;
        case FunctionKey::right_control: right_ctrl_ = down; break;
        case FunctionKey::left_alt: left_alt_ = down; break;
        case FunctionKey::right_alt:
        case FunctionKey::level3_shift: right_alt_ = down; break;
        default: break;
        }
        state = (left_shift_ || right_shift_ ? platform::SHIFT_PRESSED : 0) |
                (left_alt_ ? platform::LEFT_ALT_PRESSED : 0) |
                (right_alt_ ? platform::RIGHT_ALT_PRESSED : 0) |
                (left_ctrl_ ? platform::LEFT_CTRL_PRESSED : 0) |
                (right_ctrl_ ? platform::RIGHT_CTRL_PRESSED : 0) |
                (bits & caps_lock_bit ? platform::CAPSLOCK_ON : 0) |
                (bits & num_lock_bit ? platform::NUMLOCK_ON : 0);
    } else {
        state = control_state(bits);
    }
    if (report.alt) state |= platform::LEFT_ALT_PRESSED;
    if (id.enhanced) state |= platform::ENHANCED_KEY;
    char32_t ch = id.ch;
    if (!report.text.empty())
        ch = report.text[0];
    else if (bits & ctrl_bit) {
        // Ctrl changes the character of these keys: Enter gives 10 instead of 13, Backspace 127
        // instead of 8. Text sent by the terminal takes precedence.
        if (key == FunctionKey::enter || key == FunctionKey::kp_enter) ch = 10;
        if (key == FunctionKey::backspace) ch = 127;
    }
    emit({.virtual_key = id.virtual_key, .scan_code = id.scan_code, .ch = ch, .state = state}, report);
}

// Maps a single ASCII byte back to the key that sends it. The named cases must come before the
// Ctrl+letter rule, because Tab, Enter and Backspace share their bytes with Ctrl+I, Ctrl+M and
// Ctrl+H and are reported as the plain keys.
void KeyDecoder::byte_key(unsigned char b, bool alt) {
    DWORD alt_state = alt ? platform::LEFT_ALT_PRESSED : 0;
    DWORD ctrl = platform::LEFT_CTRL_PRESSED | alt_state;
    switch (b) {
    case '\r':
        function_key(FunctionKey::enter, {.alt = alt});
        return;
    case '\n':
        emit({.virtual_key = 0x0D, .scan_code = 28, .ch = 10, .state = ctrl});  // Ctrl+Enter
        return;
    case '\t':
        function_key(FunctionKey::tab, {.alt = alt});
        return;
    case 0x08:
    case 0x7F:
        function_key(FunctionKey::backspace, {.alt = alt});
        return;
    case 0x1B:
        function_key(FunctionKey::escape, {.alt = alt});
        return;
    case 0x00:
        emit({.virtual_key = 0x20, .scan_code = 57, .ch = 0, .state = ctrl});  // Ctrl+Space
        return;
    case 0x1C:
        emit({.virtual_key = 0xDC, .scan_code = 43, .ch = 28, .state = ctrl});  // Ctrl+Backslash
        return;
    case 0x1D:
        emit({.virtual_key = 0xDD, .scan_code = 27, .ch = 29, .state = ctrl});  // Ctrl+]
        return;
    case 0x1E:
        emit({.virtual_key = '6', .scan_code = 7, .ch = 30, .state = ctrl | platform::SHIFT_PRESSED});  // Ctrl+^
        return;
    case 0x1F:
        emit({.virtual_key = 0xBD, .scan_code = 12, .ch = 31, .state = ctrl | platform::SHIFT_PRESSED});  // Ctrl+_
        return;
    default:
        break;
    }
    // The cases above leave only 1 to 26 here, less the ones they took. Byte 3 becomes 'c', which
    // gives virtual key 'C' and scan code 46, while the record keeps character 3.
    if (b < 0x20) {
        // Ctrl with a letter.
        CharacterKey k = character_key(U'a' + b - 1);
        emit({.virtual_key = k.virtual_key, .scan_code = k.scan_code, .ch = b, .state = ctrl});
        return;
    }
    character(b, alt);
}

// Used where only the character is known, so Shift is inferred from the US layout: 'A' is reported
// with Shift, 'a' without. A character with no key there is sent as VK_PACKET_KEY.
void KeyDecoder::character(char32_t cp, bool alt) {
    CharacterKey k = cp < 0x80 ? character_key(cp) : CharacterKey{0, 0, false};
    if (k.virtual_key == 0) k = {VK_PACKET_KEY, 0, false};
    DWORD state = (k.shift ? platform::SHIFT_PRESSED : 0) | (alt ? platform::LEFT_ALT_PRESSED : 0);
    emit({.virtual_key = k.virtual_key, .scan_code = k.scan_code, .ch = cp, .state = state});
}

// Turns the modifier bits into console flags, taking the side of Alt and Ctrl from the held flags
// that function_key maintains. With the Ctrl bit set and right_ctrl_ held, only the right flag is
// set; if both sides are held, both are.
DWORD KeyDecoder::control_state(std::uint32_t bits) {
    DWORD state = 0;
    if (bits & shift_bit) state |= platform::SHIFT_PRESSED;
    // Kitty names the side of Alt and Ctrl only through the modifier keys'
    // own events; without them the left key is assumed.
    if (bits & alt_bit) {
        if (!left_alt_ && !right_alt_) state |= platform::LEFT_ALT_PRESSED;
        if (left_alt_) state |= platform::LEFT_ALT_PRESSED;
        if (right_alt_) state |= platform::RIGHT_ALT_PRESSED;
    }
    if (bits & ctrl_bit) {
        if (!left_ctrl_ && !right_ctrl_) state |= platform::LEFT_CTRL_PRESSED;
        if (left_ctrl_) state |= platform::LEFT_CTRL_PRESSED;
        if (right_ctrl_) state |= platform::RIGHT_CTRL_PRESSED;
    }
    if (bits & caps_lock_bit) state |= platform::CAPSLOCK_ON;
    if (bits & num_lock_bit) state |= platform::NUMLOCK_ON;
    return state;
}

// The place where key records are made. Surrogate values and numbers above U+10FFFF are dropped,
// as a kitty sequence can name a surrogate. U+1F600 becomes D83D and DE00, and without release
// reports that makes four records: down and up for each half.
void KeyDecoder::emit(const Keystroke& key, const KeyReport& report) {
    const char32_t ch = key.ch;
    if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return;
    std::uint16_t vk = key.virtual_key, scan = key.scan_code;
    char16_t units[2];
    int count = 1;
    if (ch >= 0x10000) {
        // A character outside the first plane comes as its two halves, each
        // a key of its own without a key position.
        units[0] = platform::codepage::high_surrogate_of(ch);
        units[1] = platform::codepage::low_surrogate_of(ch);
        count = 2;
        vk = VK_PACKET_KEY;
        scan = 0;
    } else {
        units[0] = static_cast<char16_t>(ch);
    }
    bool down = report.event_type != event_release;
    for (int i = 0; i < count; ++i) {
        platform::KEY_EVENT_RECORD e{};
        e.bKeyDown = down ? 1 : 0;
        e.wRepeatCount = 1;
        e.wVirtualKeyCode = vk;
        e.wVirtualScanCode = scan;
        e.UnicodeChar = units[i];
        e.dwControlKeyState = key.state;
        keys_.push_back(e);
        // A terminal that does not report releases sends nothing when the key goes up, so the
        // matching up record follows at once. In kitty mode the release arrives as an event of its
        // own, and adding one here would double it.
        if (down && !report.reports_release) {
            e.bKeyDown = 0;
            keys_.push_back(e);
        }
    }
}

}  // namespace posix_console
