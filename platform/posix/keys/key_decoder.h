// Turns the bytes a terminal (or a pipe) sends into console key events:
// UTF-8 text, control characters, the legacy CSI and SS3 key sequences with
// their modifier forms, and kitty's keyboard protocol (CSI ... u with press,
// repeat and release, modifier keys and keypad keys). The terminal's answers
// to its queries come in the same stream: they go to the decoder's answers
// (terminal_answers.h), not into the keys.
//
// A key that only the legacy encodings report gives a press and then its
// release; in kitty mode the terminal reports releases itself.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/keys/csi_parameters.h"
#include "platform/posix/keys/key_codes.h"
#include "platform/posix/keys/terminal_answers.h"

namespace posix_console {

class KeyDecoder {
public:
    struct Options {
        // The characters that stand for the terminal's interrupt, quit and
        // suspend keys; kitty mode reports them as keys, which are turned
        // back into those requests. 0: none.
        char32_t interrupt_char = 3;
        char32_t quit_char = 28;
        char32_t suspend_char = 26;
        // The terminal reports keys in kitty's protocol from the start (its
        // answer to the flags query came before any key).
        bool kitty_mode = false;
    };

    enum class Request { none, interrupt, quit, suspend };

    KeyDecoder() : KeyDecoder(Options{}) {}
    explicit KeyDecoder(Options options) : options_(options), kitty_mode_(options.kitty_mode) {}

    // Decodes what can be decoded; the rest of an unfinished sequence is held.
    void feed(std::string_view bytes);
    // The next count bytes fed were typed while the terminal's line mode
    // turned Enter into a line feed: a line feed among them is Enter.
    void typed_in_line_mode(std::size_t count) { line_mode_bytes_ = count; }
    // True while bytes are held that may be the start of a longer sequence.
    bool holding() const { return !pending_.empty(); }
    // The short wait for the rest of a sequence is over: a held Esc is the Esc
    // key (Esc with a character, Alt with it), anything else held is dropped.
    void expire();

    // Kitty mode: the terminal reports press, repeat and release itself.
    bool kitty_mode() const { return kitty_mode_; }

    // The key events decoded and not taken yet, oldest first.
    const std::deque<platform::KEY_EVENT_RECORD>& keys() const { return keys_; }
    bool has_keys() const { return !keys_.empty(); }
    platform::KEY_EVENT_RECORD take_key() {
        platform::KEY_EVENT_RECORD key = keys_.front();
        keys_.pop_front();
        return key;
    }

    // The terminal's answers found among the keys (the keyboard flags' answer
    // turns kitty mode on: keys before it are legacy keys).
    const TerminalAnswers& answers() const { return answers_; }
    // A query for the cursor went out: that many reports are told from keys
    // of the same form until they come (or the device attributes do).
    void expect_cursor_reports(int count) { answers_.expected_cursor_reports = count; }

    Request take_request() {
        Request r = request_;
        request_ = Request::none;
        return r;
    }

private:
    void process(bool expired);
    std::size_t decode_at(std::size_t pos, bool expired);
    std::size_t decode_escape(std::size_t pos, bool expired, bool alt);
    std::size_t decode_csi(std::size_t pos, bool expired, bool alt);
    std::size_t decode_ss3(std::size_t pos, bool expired, bool alt);
    std::size_t decode_character(std::size_t pos, bool expired, bool alt);

    // One key as its sequence reports it; a legacy sequence says a press
    // with no text, and the decoder makes up its release.
    struct KeyReport {
        std::uint32_t modifiers = 1;      // 1 and the modifier bits, as sequences count them
        std::uint32_t event_type = 1;     // 1 press, 2 repeat, 3 release
        bool alt = false;                 // an Esc came before the sequence
        bool reports_release = false;     // the terminal sends the release itself
        std::vector<char32_t> text = {};  // what kitty says the key types
        // Kitty's alternate keys of a text key: shifted, and on the base layout.
        std::optional<std::uint32_t> shifted = {}, base = {};
    };

    void csi_sequence(std::string_view params, char final, bool alt);
    void kitty_key_event(const CsiParameters& p, bool alt);
    void text_key(char32_t key, const KeyReport& report);
    void function_key(FunctionKey key, const KeyReport& report);
    void byte_key(unsigned char b, bool alt);
    void character(char32_t cp, bool alt);

    platform::DWORD control_state(std::uint32_t modifier_bits);

    // One key event to queue: its key, the character it types and the state
    // of the modifier keys. The report says whether it is a press (with its
    // release made up unless the terminal reports it), repeat or release.
    struct Keystroke {
        std::uint16_t virtual_key;
        std::uint16_t scan_code;
        char32_t ch;
        platform::DWORD state;
    };
    void emit(const Keystroke& key, const KeyReport& report);
    // A press that only the legacy encodings report: its release is made up.
    void emit(const Keystroke& key) { emit(key, KeyReport{}); }

    Options options_;
    bool kitty_mode_;
    std::deque<platform::KEY_EVENT_RECORD> keys_;
    TerminalAnswers answers_;
    std::string pending_;
    Request request_ = Request::none;
    bool discarding_ = false;  // inside an overlong sequence
    std::size_t line_mode_bytes_ = 0;
    // Which side's modifier keys kitty reported held.
    bool left_alt_ = false, right_alt_ = false, left_ctrl_ = false, right_ctrl_ = false;
    bool left_shift_ = false, right_shift_ = false;
};

}  // namespace posix_console
