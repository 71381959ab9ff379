#include "platform/posix/terminal_input.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/screen/processed_output.h"
#include "platform/posix/terminal_modes.h"
#include "platform/posix/terminal_signals.h"

namespace platform {
namespace {
void (*input_end_handler)() = nullptr;
}
void SetInputEndHandler(void (*handler)()) { input_end_handler = handler; }
}  // namespace platform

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

// Waits for input and reads it. The stop signals and SIGCONT stay blocked
// from the last look at the continue mark to the wait, which unblocks them,
// and again from the wait to the read: a stop in between would go unseen by
// the wait, or give the terminal back (draining its input) under the read.
// The read itself never waits (the console mode's VMIN is 0). Returns the
// bytes read, 0 at the end, -1 with errno.
ssize_t wait_and_read(Terminal& t, int wait_ms, char* bytes, std::size_t size) {
    sigset_t stops, old;
    sigemptyset(&stops);
    for (int sig : {SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&stops, sig);
    for (;;) {
        // A background read would stop the process anyway.
        take_terminal_back(t);
        sigprocmask(SIG_BLOCK, &stops, &old);
        if (!continued_after_stop) break;
        sigprocmask(SIG_SETMASK, &old, nullptr);
    }
    pollfd p{t.input_fd, POLLIN, 0};
    timespec timeout{wait_ms / 1000, (wait_ms % 1000) * 1000000L};
    int ready = ppoll(&p, 1, wait_ms < 0 ? nullptr : &timeout, &old);
    ssize_t n = -1;
    errno = EINTR;
    if (ready > 0 && (p.revents & POLLNVAL)) {
        n = 0;
    } else if (ready > 0) {
        n = read(t.input_fd, bytes, size);
        // Stopped and sent to the background meanwhile (SIGSTOP): the read
        // is refused; it is tried again once in the foreground.
        if (n < 0 && errno == EIO && !terminal_in_foreground()) {
            continued_after_stop = 1;
            errno = EINTR;
        }
        // Nothing left (the terminal flushed its input for a signal key):
        // a terminal that has not hung up has not ended.
        if (n == 0 && t.input_is_terminal && !(p.revents & (POLLHUP | POLLERR))) {
            n = -1;
            errno = EAGAIN;
        }
    } else if (ready == 0) {
        errno = EAGAIN;
    }
    int saved_errno = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = saved_errno;
    return n;
}

}  // namespace

void read_available_input(Terminal& t, int timeout_ms) {
    // Keys still waiting come first: a look without waiting needs no system
    // call until they are taken (a paste is thousands of them).
    if (timeout_ms == 0 && !t.decoder.events.empty()) return;
    auto now = std::chrono::steady_clock::now();
    if (!t.input_ended) {
        int wait = timeout_ms;
        if (t.decoder.holding()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t.last_input + escape_wait - now);
            int held = static_cast<int>(std::max<long long>(0, left.count()));
            wait = wait < 0 ? held : std::min(wait, held);
        }
        char bytes[4096];
        ssize_t n = wait_and_read(t, wait, bytes, sizeof bytes);
        if (n > 0) {
            t.decoder.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
            t.last_input = std::chrono::steady_clock::now();
            take_answers(t);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            t.input_ended = true;
        }
        now = std::chrono::steady_clock::now();
    }
    if (t.decoder.holding() && (t.input_ended || now - t.last_input >= escape_wait)) t.decoder.expire();
    // Kitty mode reports Ctrl+C (and the quit and suspend keys) as keys: they
    // still do what the terminal would have done with them.
    if (int sig = signal_for(t.decoder.take_request())) kill(getpid(), sig);
}

void input_has_ended(Terminal& t) {
    show_screen(t);
    if (platform::input_end_handler != nullptr) platform::input_end_handler();
    platform::ExitProcess(100);
}

bool wait_for_key_event(Terminal& t) {
    for (;;) {
        read_available_input(t, 0);
        if (!t.decoder.events.empty()) return true;
        if (input_exhausted(t)) return false;
        show_screen(t);
        read_available_input(t, -1);
    }
}

platform::KEY_EVENT_RECORD next_key_event(Terminal& t) {
    if (!wait_for_key_event(t)) input_has_ended(t);
    platform::KEY_EVENT_RECORD e = t.decoder.events.front();
    t.decoder.events.pop_front();
    return e;
}

std::u16string read_typed_line(Terminal& t) {
    std::u16string line;
    auto echo = [&t](std::u16string_view s) {
        if (!t.screen) return;
        write_processed(*t.screen, s.data(), s.size(), 7);
        show_screen(t);
    };
    for (;;) {
        if (!wait_for_key_event(t)) return line;
        platform::KEY_EVENT_RECORD e = next_key_event(t);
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

}  // namespace posix_console
