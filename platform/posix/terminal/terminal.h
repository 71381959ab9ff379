// The console's terminal: the standard input and output, the screen model
// shown on the output's terminal and the keys decoded from the input. It is
// started on the first console operation and put back as it was found on the
// way out. The console operations of the backend (console.cpp,
// console_input.cpp, files.cpp) are thin adapters over it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix/keys/key_decoder.h"
#include "platform/posix/screen/console_screen.h"

namespace posix_console {

class Terminal {
public:
    // What the standard descriptors are, asked without starting the terminal.

    // Whether the terminal says it has no cursor addressing (TERM=dumb): it
    // gets plain text, as a file does, and no escape sequences.
    static bool is_dumb();
    // Whether a descriptor is the terminal the console screen is shown on (the
    // standard output's terminal, or the same terminal on another descriptor).
    static bool shows_screen(int fd);
    // Whether a descriptor is the standard input and a terminal in the
    // console's key mode (any terminal but one without cursor addressing,
    // which is read in its own line mode, as a file is).
    static bool reads_keys(int fd);

    // The terminal, started on first use.
    static Terminal& console();
    // Shows what is still pending and puts the terminal back exactly as it
    // was found: modes, keyboard protocol, colours. Called on every normal
    // way out; does nothing when the terminal never started.
    static void finish();

    // The screen buffer for a screen operation; null when the standard
    // output is no terminal.
    ConsoleScreen* screen() { return screen_.get(); }
    // When the screen is drawn, decided here alone:
    //  - what a console operation shows is rendered at once: processed text
    //    and its echo, a cursor move (with the cells written before it), a
    //    look at the input (with whatever was written before it);
    //  - what is rendered is held for the terminal a millisecond at most
    //    (held_output.h): a burst of output costs one write a millisecond;
    //  - before every wait for input, and at every way out (the end of the
    //    program, the end of its input), what is held is sent at once;
    //  - a signal that ends or stops the program sends it from its handler
    //    (restore_terminal_modes, modes.h), or, for one taken at the waits,
    //    from the wait that sees it.
    enum class Moment {
        output,   // a console operation showed something
        wait,     // the input is waited for, or a wait has just ended
        way_out,  // the program or its input ends
    };
    void show_screen(Moment moment);

    // Processed output at the console cursor: carriage return, line feed,
    // tab, backspace and bell handled, wrapping and scrolling.
    // False when the standard output is no terminal.
    bool write_text(const char16_t* text, std::size_t count);
    // One line typed at the console cursor with echo (Backspace edits, Enter
    // ends it with carriage return and line feed), delivered in parts if it
    // does not fit. Returns the number of characters, 0 once the input has
    // ended.
    std::size_t read_line(char16_t* buffer, std::size_t capacity);

    // The number of key events waiting, reading what the input has without
    // waiting for it.
    std::size_t poll_keys();
    // Reads up to capacity key events, waiting for the first; returns how
    // many. Where the input has ended with no key left, the program ends as
    // at the end of the console input.
    std::size_t read_keys(platform::INPUT_RECORD* records, std::size_t capacity);
    // Waits in the input itself until it has a key event (or until the short
    // wait after an Esc ends, or a signal comes), so that a program waiting
    // for a key uses no processor time. Where the input has ended with no
    // key left, the program ends as at the end of the console input.
    void wait_for_input();

private:
    Terminal() = default;

    void start();
    // Renders the screen's changes (and the whole window after a resize or
    // a stop) into what is held for the terminal.
    void render_screen();
    void ask_start_queries();
    bool screen_untouched() const;
    void wait_for_start_cursor();
    // Acts on the terminal's answers to the start-up queries that have come
    // in: pushes the keyboard flags, places the screen where the terminal's
    // cursor is if nothing was shown yet. Every signal is held off.
    void take_answers();
    // After a stop: takes the terminal again once the program is in its
    // foreground (stopping until then) and has the screen drawn anew.
    void take_terminal_back();
    // The terminal's size now; false where it tells none.
    bool terminal_size(int& columns, int& rows) const;
    // After the window changed (or the terminal was taken back): the screen
    // is shown in the terminal's new size, drawn whole.
    void follow_window_change();

    // Reads what the input has, waiting up to timeout_ms for it (-1: as long
    // as it takes, 0: not at all) and decodes it. Returns early on a signal.
    // With no time to wait and key events still queued it reads nothing.
    void read_available_input(int timeout_ms);
    ssize_t wait_and_take(int wait_ms);
    // Whether the input has ended and nothing more can come out of it.
    bool input_exhausted() const;
    // The input has ended and no key is pending: the program ends as at the
    // end of the console input.
    [[noreturn]] void input_has_ended();
    // Waits until a key event is there; false once the input has ended and
    // none is left.
    bool wait_for_key_event();
    // Takes the oldest key event, waiting for one.
    platform::KEY_EVENT_RECORD next_key_event();
    // A line typed with echo, ending in carriage return and line feed; empty
    // once the input has ended.
    std::u16string read_typed_line();
    void echo(std::u16string_view text);

    int input_fd_ = 0;
    int output_fd_ = 1;
    bool output_is_terminal_ = false;
    bool input_is_terminal_ = false;
    // The screen buffer; only when the standard output is a terminal.
    std::unique_ptr<ConsoleScreen> screen_;

    KeyDecoder decoder_;
    bool input_ended_ = false;
    std::chrono::steady_clock::time_point last_input_{};  // when held bytes arrived
    // The rest of a line typed for the console read that did not fit.
    std::u16string line_rest_;

    // The start-up queries are answered whenever the terminal gets to it;
    // nothing waits for them but output that needs the terminal's cursor.
    bool start_cursor_awaited_ = false;  // its cursor report may still come
    bool screen_drawn_ = false;          // the screen was sent to the terminal
    bool start_queries_sent_ = false;
    int device_answers_seen_ = 0;  // device-attributes answers taken up
    bool keyboard_flags_pushed_ = false;
};

}  // namespace posix_console
