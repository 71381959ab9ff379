// Reading the standard input into key events: without waiting, or waiting
// (in the poll, not in a loop) until input arrives; the short wait that tells
// a lone Esc from the start of a sequence; the end of the input. The console
// input operations are taken here.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/input_end.h"
#include "platform/posix/deferred_signals.h"
#include "platform/posix/screen/processed_output.h"
#include "platform/posix/terminal/charset.h"
#include "platform/posix/terminal/modes.h"
#include "platform/posix/terminal/signals.h"
#include "platform/posix/terminal/terminal.h"

namespace posix_console {

namespace {

// How long a lone Esc (or an unfinished sequence) waits for the rest.
constexpr std::chrono::milliseconds escape_wait{100};

int signal_for(KeyDecoder::Request r) {
    switch (r) {
    case KeyDecoder::Request::interrupt: return SIGINT;
    case KeyDecoder::Request::quit: return SIGQUIT;
    case KeyDecoder::Request::suspend: return SIGTSTP;
    default: return 0;
    }
}

}  // namespace

// Waits for input and takes what came: decoded, and the terminal's answers
// acted on. Every signal is held off from the last look at the stop and
// resize marks to the wait, which lets them through, and again from the wait
// until what came is taken: a stop in between would go unseen by the wait,
// or give the terminal back (draining its input) under the read, a resize
// would wait for the next key to be drawn, and the keyboard flags an answer
// pushes go out with their mark. A look that does not wait asks first with
// no hold at all: most find nothing, and a stop after a look that found
// nothing changes nothing. The read itself never waits (the console mode's
// VMIN is 0). Returns the bytes read, 0 at the end, -1 with errno.
ssize_t Terminal::wait_and_take(int wait_ms) {
    // The signals taken at the waits are watched beside the input.
    pollfd watched[2] = {{input_fd_, POLLIN, 0}, {platform::posix::deferred_signals_fd(), POLLIN, 0}};
    const pollfd& p = watched[0];
    sigset_t all, old;
    sigfillset(&all);
    int ready = -1;
    if (wait_ms == 0 && !continued_after_stop) {
        ready = poll(watched, 2, 0);
        if (ready == 0) {
            errno = EAGAIN;
            return -1;
        }
        if (ready > 0) {
            sigprocmask(SIG_BLOCK, &all, &old);
            // A stop since the look may have drained what it saw.
            if (continued_after_stop) {
                sigprocmask(SIG_SETMASK, &old, nullptr);
                ready = -1;
            }
        }
    }
    if (ready < 0) {
        for (;;) {
            // A background read would stop the process anyway.
            take_terminal_back();
            sigprocmask(SIG_BLOCK, &all, &old);
            const bool redraw = window_changed && wait_ms != 0 && screen_;
            if (!continued_after_stop && !redraw) break;
            sigprocmask(SIG_SETMASK, &old, nullptr);
            // A window that changed is drawn anew before anything waits.
            if (redraw) show_screen(Moment::wait);
        }
        timespec timeout{wait_ms / 1000, (wait_ms % 1000) * 1000000L};
        ready = ppoll(watched, 2, wait_ms < 0 ? nullptr : &timeout, &old);
    }
    if (ready > 0 && (watched[1].revents & POLLIN)) {
        platform::posix::honour_deferred_signals();
        // Only ignored ones came: as if the wait was cut short.
        if (!p.revents) ready = -1;
    }
    ssize_t n = -1;
    errno = EINTR;
    if (ready > 0 && (p.revents & POLLNVAL)) {
        n = 0;
    } else if (ready > 0) {
        char bytes[4096];
        n = read(input_fd_, bytes, sizeof bytes);
        // Stopped and sent to the background meanwhile (SIGSTOP): the read
        // is refused; it is tried again once in the foreground.
        if (n < 0 && errno == EIO && !terminal_in_foreground()) {
            continued_after_stop = 1;
            errno = EINTR;
        }
        // Nothing left (the terminal flushed its input for a signal key):
        // a terminal that has not hung up has not ended.
        if (n == 0 && input_is_terminal_ && !(p.revents & (POLLHUP | POLLERR))) {
            n = -1;
            errno = EAGAIN;
        }
        if (n > 0) {
            decoder_.feed(
                TerminalCharset::of_locale().to_utf8(std::string_view(bytes, static_cast<std::size_t>(n))));
            last_input_ = std::chrono::steady_clock::now();
            take_answers();
        }
    } else if (ready == 0) {
        errno = EAGAIN;
    }
    int saved_errno = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = saved_errno;
    return n;
}

void Terminal::read_available_input(int timeout_ms) {
    // Keys still waiting come first: a look without waiting needs no system
    // call until they are taken (a paste is thousands of them).
    if (timeout_ms == 0 && decoder_.has_keys()) return;
    auto now = std::chrono::steady_clock::now();
    if (!input_ended_) {
        int wait = timeout_ms;
        if (decoder_.holding()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(last_input_ + escape_wait - now);
            int held = static_cast<int>(std::max<long long>(0, left.count()));
            wait = wait < 0 ? held : std::min(wait, held);
        }
        ssize_t n = wait_and_take(wait);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) input_ended_ = true;
        now = std::chrono::steady_clock::now();
    }
    if (decoder_.holding() && (input_ended_ || now - last_input_ >= escape_wait)) decoder_.expire();
    // Kitty mode reports Ctrl+C (and the quit and suspend keys) as keys: they
    // still do what the terminal would have done with them.
    if (int sig = signal_for(decoder_.take_request())) kill(getpid(), sig);
}

void Terminal::input_has_ended() {
    show_screen(Moment::way_out);
    platform::end_of_console_input();
}

bool Terminal::input_exhausted() const {
    return input_ended_ && !decoder_.has_keys() && !decoder_.holding();
}

// What is held goes to the terminal before the input is looked at: a wait
// that finds keys already there ends at once, and the look costs no second
// round of calls.
bool Terminal::wait_for_key_event() {
    for (;;) {
        if (decoder_.has_keys()) return true;
        if (input_exhausted()) return false;
        show_screen(Moment::wait);
        read_available_input(-1);
    }
}

platform::KEY_EVENT_RECORD Terminal::next_key_event() {
    if (!wait_for_key_event()) input_has_ended();
    return decoder_.take_key();
}

void Terminal::echo(std::u16string_view text) {
    if (!screen_) return;
    write_processed(*screen_, text.data(), text.size(), default_attribute);
    show_screen(Moment::output);
}

std::u16string Terminal::read_typed_line() {
    std::u16string line;
    for (;;) {
        if (!wait_for_key_event()) return line;
        platform::KEY_EVENT_RECORD e = next_key_event();
        if (!e.bKeyDown || e.UnicodeChar == 0) continue;
        char16_t ch = e.UnicodeChar;
        if (ch == 13) {
            echo(u"\r\n");
            return line + u"\r\n";
        }
        if (ch == 8) {
            if (!line.empty()) {
                line.pop_back();
                echo(u"\b \b");
            }
        } else if (ch >= 32 || ch == 9) {
            line += ch;
            echo(std::u16string_view(&ch, 1));
        }
    }
}

std::size_t Terminal::poll_keys() {
    read_available_input(0);
    show_screen(Moment::output);
    return decoder_.keys().size();
}

std::size_t Terminal::read_keys(platform::INPUT_RECORD* records, std::size_t capacity) {
    if (capacity == 0) return 0;
    show_screen(Moment::output);
    std::size_t n = 0;
    records[n].EventType = platform::KEY_EVENT;
    records[n++].Event.KeyEvent = next_key_event();
    while (n < capacity && decoder_.has_keys()) {
        records[n].EventType = platform::KEY_EVENT;
        records[n++].Event.KeyEvent = decoder_.take_key();
    }
    return n;
}

void Terminal::wait_for_input() {
    if (decoder_.has_keys()) return;
    show_screen(Moment::wait);
    if (input_exhausted()) input_has_ended();
    read_available_input(-1);
    // What the wait itself brought: a window that changed is drawn anew.
    show_screen(Moment::wait);
}

}  // namespace posix_console
