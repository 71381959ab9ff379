// Start-up of the console's terminal, its answers to the start-up queries,
// the screen shown on it and the console text written and read on it.
#include "platform/posix/terminal/terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/posix/deferred_signals.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/screen/processed_output.h"
#include "platform/posix/signal_exit.h"
#include "platform/posix/terminal/charset.h"
#include "platform/posix/terminal/held_output.h"
#include "platform/posix/terminal/modes.h"
#include "platform/posix/terminal/row_end.h"
#include "platform/posix/terminal/signals.h"

namespace posix_console {

using platform::posix::is_terminal;
using platform::posix::same_terminal;
using platform::posix::write_all;

namespace {

// Without a size from the terminal the screen is the classic 80 by 25.
constexpr int fallback_columns = 80;
constexpr int fallback_rows = 25;
// How long output before any positioning waits for the terminal's cursor.
constexpr std::chrono::milliseconds answer_wait{500};
// Kitty keyboard flags: disambiguate, report event types, report alternate
// keys, report all keys as escape codes, report associated text.
constexpr int keyboard_flags = 1 | 2 | 4 | 8 | 16;

Terminal* the_terminal = nullptr;

// What the standard descriptors are is asked of the system once (see
// is_terminal): these are asked at every console operation.
bool is_console_terminal(int fd) {
    return is_terminal(fd) && is_terminal(1) && same_terminal(fd, 1) && !Terminal::is_dumb();
}
// A terminal without cursor addressing keeps its line mode: no keys.
bool is_key_terminal(int fd) { return is_terminal(fd) && !Terminal::is_dumb(); }

}  // namespace

bool Terminal::is_dumb() {
    static const bool dumb = [] {
        const char* term = std::getenv("TERM");
        return term != nullptr && std::strcmp(term, "dumb") == 0;
    }();
    return dumb;
}

bool Terminal::shows_screen(int fd) { return fd >= 0 && is_console_terminal(fd); }

bool Terminal::reads_keys(int fd) { return fd == 0 && is_key_terminal(fd); }

Terminal& Terminal::console() {
    if (the_terminal == nullptr) {
        the_terminal = new Terminal;
        the_terminal->start();
    }
    return *the_terminal;
}

void Terminal::finish() {
    if (the_terminal == nullptr) return;
    the_terminal->show_screen(Moment::way_out);
    restore_terminal_modes();
}

void Terminal::start() {
    // A terminal without cursor addressing gets no screen: no queries, no
    // escape sequences, not even on the way out.
    output_is_terminal_ = is_terminal(output_fd_) && !is_dumb();
    input_is_terminal_ = is_key_terminal(input_fd_);
    std::size_t typed_ahead = 0;
    if (output_is_terminal_ || input_is_terminal_) {
        // A write the terminal does not take must not keep the signals
        // taken at the waits waiting: they are taken so only where such a
        // write waits in a poll, else by handlers as the others.
        const bool writes_wait_in_a_poll =
            !output_is_terminal_ || platform::posix::write_terminal_unblocked(output_fd_);
        // One hold of every signal from the handlers' install to the
        // console mode.
        const sigset_t after = install_terminal_signal_handlers(writes_wait_in_a_poll);
        // A terminal without cursor addressing keeps its output modes.
        save_terminal_modes(input_fd_, output_is_terminal_ ? output_fd_ : -1);
        // Started in the background (a shell's job with &): the terminal is
        // the shell's until the program is brought to the foreground.
        if (!terminal_in_foreground()) {
            sigprocmask(SIG_SETMASK, &after, nullptr);
            while (!terminal_in_foreground()) stop_in_background();
            sigset_t all;
            sigfillset(&all);
            sigprocmask(SIG_BLOCK, &all, nullptr);
        }
        typed_ahead = input_typed_in_line_mode();
        // A fault the run-time declines ends the process by its signal.
        platform::posix::set_terminal_restore_hook(restore_terminal_modes);
        enter_console_mode();
        sigprocmask(SIG_SETMASK, &after, nullptr);
    }
    KeyDecoder::Options options;
    SignalCharacters keys = signal_characters();
    options.interrupt_char = keys.interrupt;
    options.quit_char = keys.quit;
    options.suspend_char = keys.suspend;
    decoder_ = KeyDecoder(options);
    // Keys typed while the program was starting: an Enter is an Enter.
    decoder_.typed_in_line_mode(typed_ahead);
    if (!output_is_terminal_) return;

    // The buffer keeps this size; the terminal's window may change later.
    int columns = fallback_columns, rows = fallback_rows;
    bool sized = terminal_size(columns, rows);
    // Until the terminal says where its cursor is, the screen starts at the
    // top left and the first output places the cursor absolutely.
    screen_ = std::make_unique<ConsoleScreen>(std::min(columns, max_columns), std::min(rows, max_rows),
                                              sized && rows <= max_rows);
    if (input_is_terminal_ && same_terminal(input_fd_, output_fd_)) ask_start_queries();
}

// Asks the terminal whether it speaks kitty's keyboard protocol, where its
// cursor is, and for its device attributes, which every terminal answers
// last. Nothing waits here: the answers are taken up as they come in.
void Terminal::ask_start_queries() {
    static constexpr char queries[] = "\x1b[?u\x1b[6n\x1b[c";
    take_terminal_back();
    write_all(output_fd_, queries, sizeof queries - 1);
    note_start_queries_sent();
    add_device_attributes_awaited(1);
    decoder_.expect_cursor_reports(1);
    start_cursor_awaited_ = true;
    start_queries_sent_ = true;
}

// Nothing was drawn and the cursor never moved: the screen may still be
// placed where the terminal's cursor is.
bool Terminal::screen_untouched() const { return !screen_drawn_ && screen_->untouched(); }

// Output at the cursor before anything placed it: it belongs where the
// terminal's cursor is, so here, and only here, the answer is waited for.
void Terminal::wait_for_start_cursor() {
    if (!start_cursor_awaited_ || !screen_untouched()) return;
    auto deadline = std::chrono::steady_clock::now() + answer_wait;
    while (start_cursor_awaited_ && !input_ended_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        read_available_input(static_cast<int>(left.count()));
    }
    start_cursor_awaited_ = false;
}

void Terminal::take_answers() {
    const TerminalAnswers& a = decoder_.answers();
    if (a.kitty_flags_reported || a.cursor_report || a.device_attributes_answers > 0) note_start_answer();
    if (a.kitty_flags_reported && !keyboard_flags_pushed_ && start_queries_sent_) {
        // Keys that came before the answer were decoded as legacy keys.
        keyboard_flags_pushed_ = true;
        set_keyboard_flags_pushed(keyboard_flags);
    }
    if (start_cursor_awaited_ && a.cursor_report) {
        start_cursor_awaited_ = false;
        if (screen_untouched()) screen_->start_at(a.cursor_report->column - 1, a.cursor_report->row - 1);
    }
    // Every terminal answers the cursor query before this one.
    if (a.device_attributes_answers > 0) start_cursor_awaited_ = false;
    add_device_attributes_awaited(device_answers_seen_ - a.device_attributes_answers);
    device_answers_seen_ = a.device_attributes_answers;
}

void Terminal::take_terminal_back() {
    bool taken = false;
    // A stop and continue while this runs sets the mark again: another round.
    while (continued_after_stop) {
        continued_after_stop = 0;
        // One of the signals taken at the waits that came while the program
        // was stopped ends it now, as a handler's would have at the
        // continue, before it takes the terminal again.
        platform::posix::honour_deferred_signals();
        // What was held for the terminal before the stop: drawn anew below.
        drop_held_output();
        if (!terminal_in_foreground()) {
            stop_in_background();
            continued_after_stop = 1;
            continue;
        }
        // Typed since the stop, while the shell's line mode was in force.
        decoder_.typed_in_line_mode(input_typed_in_line_mode());
        reenter_console_mode();
        taken = true;
    }
    // The shell wrote meanwhile, and the window may have changed: the whole
    // screen is drawn again.
    if (taken) window_changed = 1;
}

bool Terminal::terminal_size(int& columns, int& rows) const {
    winsize size{};
    if (ioctl(output_fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
}

void Terminal::follow_window_change() {
    if (!window_changed) return;
    window_changed = 0;
    int columns = screen_->width(), rows = screen_->height();
    terminal_size(columns, rows);
    // What was held was drawn for the terminal as it was.
    drop_held_output();
    screen_->resize_terminal(columns, rows);
}

void Terminal::show_screen(Moment moment) {
    render_screen();
    if (moment != Moment::output) send_held_output();
}

void Terminal::render_screen() {
    if (!screen_) return;
    take_terminal_back();
    follow_window_change();
    std::string& out = screen_->render();
    TerminalCharset::of_locale().from_utf8(out);
    if (!out.empty()) {
        hold_output(output_fd_, out.data(), out.size());
        screen_drawn_ = true;
        note_cursor_column(output_fd_, screen_->cursor_column());
    }
    out.clear();
}

bool Terminal::write_text(const char16_t* text, std::size_t count) {
    if (!screen_) return false;
    wait_for_start_cursor();
    write_processed(*screen_, text, count, default_attribute);
    show_screen(Moment::output);
    return true;
}

std::size_t Terminal::read_line(char16_t* buffer, std::size_t capacity) {
    if (line_rest_.empty()) line_rest_ = read_typed_line();
    std::size_t n = std::min(capacity, line_rest_.size());
    std::copy_n(line_rest_.begin(), n, buffer);
    line_rest_.erase(0, n);
    return n;
}

}  // namespace posix_console
