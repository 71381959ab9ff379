// Start-up of the console's terminal and the backend-internal entry points of
// terminal.h.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/posix/screen/processed_output.h"
#include "platform/posix/signal_exit.h"
#include "platform/posix/terminal.h"
#include "platform/posix/terminal_input.h"
#include "platform/posix/terminal_modes.h"
#include "platform/posix/terminal_signals.h"
#include "platform/posix/terminal_state.h"

namespace posix_console {

namespace {

// Screen buffers beyond this are cut to it (a cell model costs memory).
constexpr int max_columns = 1000;
constexpr int max_rows = 1000;
// Without a size from the terminal the screen is the classic 80 by 25.
constexpr int fallback_columns = 80;
constexpr int fallback_rows = 25;
// How long output before any positioning waits for the terminal's cursor.
constexpr std::chrono::milliseconds answer_wait{500};
// Kitty keyboard flags: disambiguate, report event types, report alternate
// keys, report all keys as escape codes, report associated text.
constexpr int keyboard_flags = 1 | 2 | 4 | 8 | 16;
constexpr std::uint16_t screen_attribute = 7;

Terminal* the_terminal = nullptr;

bool same_terminal(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && sa.st_rdev == sb.st_rdev;
}

// Asks the terminal whether it speaks kitty's keyboard protocol, where its
// cursor is, and for its device attributes, which every terminal answers
// last. Nothing waits here: the answers are taken up as they come in.
void ask_terminal(Terminal& t) {
    static constexpr char queries[] = "\x1b[?u\x1b[6n\x1b[c";
    take_terminal_back(t);
    write_all(t.output_fd, queries, sizeof queries - 1);
    add_device_attributes_awaited(1);
    t.decoder.answers.expected_cursor_reports = 1;
    t.start_cursor_awaited = true;
    t.start_queries_sent = true;
}

// Nothing was drawn and the cursor never moved: the screen may still be
// placed where the terminal's cursor is.
bool screen_untouched(const Terminal& t) {
    const ScreenModel& m = t.screen->model;
    if (t.screen_drawn || m.cursor_x != 0 || m.cursor_y != 0) return false;
    for (int y = 0; y < m.height(); ++y)
        if (m.row_dirty(y)) return false;
    return true;
}

// Output at the cursor before anything placed it: it belongs where the
// terminal's cursor is, so here, and only here, the answer is waited for.
void wait_for_start_cursor(Terminal& t) {
    if (!t.start_cursor_awaited || !screen_untouched(t)) return;
    auto deadline = std::chrono::steady_clock::now() + answer_wait;
    while (t.start_cursor_awaited && !t.input_ended) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        read_available_input(t, static_cast<int>(left.count()));
    }
    t.start_cursor_awaited = false;
}

void start(Terminal& t) {
    // A terminal without cursor addressing gets no screen: no queries, no
    // escape sequences, not even on the way out.
    t.output_is_terminal = isatty(t.output_fd) != 0 && !posix_terminal_is_dumb();
    t.input_is_terminal = isatty(t.input_fd) != 0;
    std::size_t typed_ahead = 0;
    if (t.output_is_terminal || t.input_is_terminal) {
        install_terminal_signal_handlers();
        // A terminal without cursor addressing keeps its output modes.
        save_terminal_modes(t.input_fd, t.output_is_terminal ? t.output_fd : -1);
        // Started in the background (a shell's job with &): the terminal is
        // the shell's until the program is brought to the foreground.
        while (!terminal_in_foreground()) stop_in_background();
        typed_ahead = input_typed_in_line_mode();
        enter_console_mode();
        // A fault the run-time declines ends the process by its signal.
        platform::posix::set_terminal_restore_hook(restore_terminal_modes);
    }
    KeyDecoder::Options options;
    options.line_feed_is_enter = !t.input_is_terminal;
    SignalCharacters keys = signal_characters();
    options.interrupt_char = keys.interrupt;
    options.quit_char = keys.quit;
    options.suspend_char = keys.suspend;
    t.decoder = KeyDecoder(options);
    // Keys typed while the program was starting: an Enter is an Enter.
    t.decoder.typed_in_line_mode(typed_ahead);
    if (!t.output_is_terminal) return;

    winsize size{};
    bool sized = ioctl(t.output_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    int columns = sized ? size.ws_col : fallback_columns;
    int rows = sized ? size.ws_row : fallback_rows;
    t.screen = std::make_unique<ConsoleScreen>(std::min(columns, max_columns), std::min(rows, max_rows));
    t.screen->renderer.terminal_scrolls = sized && rows <= max_rows;
    // Until the terminal says where its cursor is, the screen starts at the
    // top left and the first output places the cursor absolutely.
    t.screen->renderer.forget_screen();
    if (t.input_is_terminal && same_terminal(t.input_fd, t.output_fd)) ask_terminal(t);
}

}  // namespace

Terminal& console_terminal() {
    if (the_terminal == nullptr) {
        the_terminal = new Terminal;
        start(*the_terminal);
    }
    return *the_terminal;
}

Terminal* started_terminal() { return the_terminal; }

void take_answers(Terminal& t) {
    KeyDecoder& d = t.decoder;
    if (d.answers.kitty_flags_reported && !t.keyboard_flags_pushed && t.start_queries_sent) {
        // Keys that came before the answer were decoded as legacy keys.
        t.keyboard_flags_pushed = true;
        set_keyboard_flags_pushed(keyboard_flags);
    }
    if (t.start_cursor_awaited && d.answers.cursor_report) {
        t.start_cursor_awaited = false;
        ScreenModel& m = t.screen->model;
        int x = d.answers.cursor_report->column - 1;
        int y = d.answers.cursor_report->row - 1;
        if (screen_untouched(t) && m.contains(x, y)) {
            m.cursor_x = x;
            m.cursor_y = y;
            t.screen->renderer.set_cursor(x, y);
        }
    }
    if (d.answers.device_attributes_answers > 0) {
        // Every terminal answers the cursor query before this one.
        d.answers.expected_cursor_reports = 0;
        t.start_cursor_awaited = false;
    }
    add_device_attributes_awaited(t.device_answers_seen - d.answers.device_attributes_answers);
    t.device_answers_seen = d.answers.device_attributes_answers;
}

void take_terminal_back(Terminal& t) {
    bool taken = false;
    // A stop and continue while this runs sets the mark again: another round.
    while (continued_after_stop) {
        continued_after_stop = 0;
        if (!terminal_in_foreground()) {
            stop_in_background();
            continued_after_stop = 1;
            continue;
        }
        // Typed since the stop, while the shell's line mode was in force.
        t.decoder.typed_in_line_mode(input_typed_in_line_mode());
        reenter_console_mode();
        taken = true;
    }
    if (taken && t.screen) {
        // The shell wrote meanwhile: the whole screen is drawn again.
        t.screen->model.mark_all_dirty();
        t.screen->renderer.forget_screen();
    }
}

void show_screen(Terminal& t) {
    if (!t.screen) return;
    take_terminal_back(t);
    std::string& out = t.screen->render();
    if (!out.empty()) {
        write_all(t.output_fd, out.data(), out.size());
        t.screen_drawn = true;
    }
    out.clear();
}

void show_screen_unless_keys_wait(Terminal& t) {
    if (t.decoder.events.empty()) show_screen(t);
}

}  // namespace posix_console

using namespace posix_console;

namespace {

// Nothing in the program redirects its standard descriptors, so what each of
// them is needs asking only once; asked at every console operation, it cost
// four system calls apiece.
enum class Answer { unknown, yes, no };

bool remembered(Answer& answer, bool (*ask)(int), int fd) {
    if (answer == Answer::unknown) answer = ask(fd) ? Answer::yes : Answer::no;
    return answer == Answer::yes;
}

bool is_console_terminal(int fd) {
    return isatty(fd) && isatty(1) && same_terminal(fd, 1) && !posix_terminal_is_dumb();
}
bool reads_keys(int fd) { return isatty(fd) != 0; }

}  // namespace

bool posix_terminal_is_dumb() {
    static const bool dumb = [] {
        const char* term = std::getenv("TERM");
        return term != nullptr && std::strcmp(term, "dumb") == 0;
    }();
    return dumb;
}

bool posix_terminal_is_console(int fd) {
    static Answer standard[3];
    if (fd < 0) return false;
    if (fd > 2) return is_console_terminal(fd);
    return remembered(standard[fd], is_console_terminal, fd);
}

bool posix_terminal_write(const char16_t* text, std::size_t count) {
    Terminal& t = console_terminal();
    if (!t.screen) return false;
    t.polled_empty = false;
    wait_for_start_cursor(t);
    write_processed(*t.screen, text, count, screen_attribute);
    show_screen(t);
    return true;
}

bool posix_terminal_reads_keys(int fd) {
    static Answer standard_input;
    return fd == 0 && remembered(standard_input, reads_keys, fd);
}

std::size_t posix_terminal_read(char16_t* buffer, std::size_t capacity) {
    Terminal& t = console_terminal();
    t.polled_empty = false;
    if (t.line_rest.empty()) t.line_rest = read_typed_line(t);
    std::size_t n = std::min(capacity, t.line_rest.size());
    std::copy_n(t.line_rest.begin(), n, buffer);
    t.line_rest.erase(0, n);
    return n;
}

void posix_terminal_finish() {
    Terminal* t = started_terminal();
    if (t == nullptr) return;
    show_screen(*t);
    restore_terminal_modes();
}
