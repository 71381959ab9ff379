#include "platform/posix/terminal/modes.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

#include "platform/posix/descriptors.h"
#include "platform/posix/terminal/drain.h"
#include "platform/posix/terminal/held_output.h"
#include "platform/posix/terminal/row_end.h"
#include "platform/posix/terminal/signals.h"

namespace posix_console {

using platform::posix::first_terminal_modes;
using platform::posix::is_terminal;
using platform::posix::same_terminal;
using platform::posix::write_all;
using platform::posix::write_all_within;

namespace {

// What changes the terminal and its mark together runs with every signal
// held off: a handler that cut in between would find the terminal changed
// and not know it, or restore what was never changed.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &old_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

// Plain data, written before the signal handlers are installed.
struct SavedModes {
    int fd = -1;
    termios saved{};
    bool input = false;   // the standard input's terminal
    bool output = false;  // the standard output's terminal
};
SavedModes saved_modes[2];
int saved_count = 0;
int terminal_output_fd = -1;
int pushed_flags = 0;
bool keyboard_protocol = false;  // the terminal speaks kitty's protocol
volatile sig_atomic_t in_console_mode = 0;
// Nothing has changed the modes since they were saved: not the console
// mode, not the shell while the program was stopped or in the background.
volatile sig_atomic_t saved_modes_in_force = 0;
// The flags are on the terminal's stack: pushed and not yet popped. A stop
// the program cannot see (SIGSTOP) leaves them there.
volatile sig_atomic_t flags_on_terminal = 0;
volatile sig_atomic_t device_attributes_awaited = 0;
// When the start-up queries went out and how long the terminal took to
// answer them (-1: not known).
volatile long queries_sent_ms = -1;
volatile long round_trip_ms = -1;

// How long the way out waits for the answers still due: two round trips
// and a little where the program measured one, never under what a terminal
// close by needs; where none came, what is left of the longest a slow link
// could take since the queries went out.
constexpr long least_answer_wait_ms = 100;
constexpr long longest_round_trip_ms = 1000;

long answer_wait_ms() {
    if (round_trip_ms >= 0)
        return std::min(longest_round_trip_ms, std::max(least_answer_wait_ms, 2 * round_trip_ms + 50));
    if (queries_sent_ms < 0) return least_answer_wait_ms;
    return std::max(0L, queries_sent_ms + longest_round_trip_ms - monotonic_ms());
}

// Sets the modes at once (TCSANOW) in one call: tcsetattr asks for them
// before and after as well. On Linux the kernel's own request takes the C
// library's termios as it is: the same fields at the same places, the
// speeds inside c_cflag.
static_assert(offsetof(termios, c_line) == 4 * sizeof(tcflag_t) &&
              offsetof(termios, c_cc) == offsetof(termios, c_line) + 1);
void set_modes(int fd, const termios& modes) { ioctl(fd, TCSETS, &modes); }

termios console_mode(const SavedModes& s) {
    termios m = s.saved;
    if (s.input) {
        m.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | IXANY | ISTRIP | PARMRK);
        m.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
        // A read never waits: the wait is in the poll before it, and a read
        // that found the input flushed meanwhile (by Ctrl+Z, Ctrl+C) must
        // not wait with the stop signals held off.
        m.c_cc[VMIN] = 0;
        m.c_cc[VTIME] = 0;
    }
    if (s.output) m.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    return m;
}

void apply_console_modes() {
    saved_modes_in_force = 0;
    for (int i = 0; i < saved_count; ++i) {
        termios m = console_mode(saved_modes[i]);
        set_modes(saved_modes[i].fd, m);
    }
}

void append_number(char* buffer, int& length, int n) {
    char digits[12];
    int d = 0;
    do digits[d++] = static_cast<char>('0' + n % 10);
    while ((n /= 10) > 0);
    while (d > 0) buffer[length++] = digits[--d];
}

// The push and its mark together, with every signal held off (the
// caller's hold): a signal handler that cut in between would pop what was
// never pushed, or leave pushed what it did not know of.
void push_flags() {
    char push[24] = "\x1b[>";
    int length = 3;
    append_number(push, length, pushed_flags);
    push[length++] = 'u';
    write_all(terminal_output_fd, push, static_cast<std::size_t>(length));
    flags_on_terminal = 1;
}

// The program never changes its process group: asked once.
pid_t own_process_group() {
    static volatile pid_t group = 0;
    if (group == 0) group = getpgrp();
    return group;
}

// The descriptor of the terminal that is both the input and the output, -1
// when there is none.
int shared_terminal_fd() {
    for (int i = 0; i < saved_count; ++i)
        if (saved_modes[i].input && saved_modes[i].output) return saved_modes[i].fd;
    return -1;
}

// The terminal's modes are put back whatever happens to the bytes sent on
// the way out.
void put_back_modes(bool writable) {
    in_console_mode = 0;
    bool popped = false;
    if (terminal_output_fd >= 0 && writable) {
        // Default colours for what the shell writes next; the keyboard
        // protocol back to what it was.
        popped = flags_on_terminal;
        const char* reset = popped ? "\x1b[m\x1b[<u" : "\x1b[m";
        writable = write_all_within(terminal_output_fd, reset, popped ? 7 : 3, way_out_stall_ms);
        flags_on_terminal = 0;
    }
    // Still in the console mode, so that nothing the terminal sends is
    // echoed or held in its line mode.
    int fd = shared_terminal_fd();
    // Key events the terminal sent before it took the pop end with the answer
    // to a query sent after it; answers still due from the start-up end the
    // drain too. A terminal that was never asked is not waited for.
    if (fd >= 0 && writable && (popped || device_attributes_awaited)) {
        drain_terminal_input(fd, fd, device_attributes_awaited, popped, answer_wait_ms());
        device_attributes_awaited = 0;
    }
    for (int i = 0; i < saved_count; ++i) set_modes(saved_modes[i].fd, saved_modes[i].saved);
}

// The program changes no modes before it saves them: those read when it
// first asked whether the descriptor is a terminal are still in force.
bool read_modes(int fd, termios& modes) {
    return first_terminal_modes(fd, modes) || tcgetattr(fd, &modes) == 0;
}

}  // namespace

void save_terminal_modes(int input_fd, int output_fd) {
    bool input_tty = is_terminal(input_fd);
    bool output_tty = is_terminal(output_fd);
    saved_count = 0;
    saved_modes_in_force = continued_after_stop ? 0 : 1;
    if (input_tty) {
        SavedModes& s = saved_modes[saved_count];
        if (read_modes(input_fd, s.saved)) {
            s.fd = input_fd;
            s.input = true;
            s.output = output_tty && same_terminal(input_fd, output_fd);
            ++saved_count;
        }
    }
    if (output_tty && !(saved_count == 1 && saved_modes[0].output)) {
        SavedModes& s = saved_modes[saved_count];
        if (read_modes(output_fd, s.saved)) {
            s.fd = output_fd;
            s.output = true;
            ++saved_count;
        }
    }
    terminal_output_fd = output_tty ? output_fd : -1;
}

std::size_t input_typed_in_line_mode() {
    for (int i = 0; i < saved_count; ++i) {
        if (!saved_modes[i].input) continue;
        // The modes now in force: the shell's, or those found at start-up.
        termios now = saved_modes[i].saved;
        const bool saved_hold = saved_modes_in_force && !continued_after_stop;
        if (!saved_hold && tcgetattr(saved_modes[i].fd, &now) != 0) return 0;
        if (!(now.c_iflag & ICRNL) || (now.c_iflag & IGNCR)) return 0;
        // In the line mode this counts the finished lines only; the rest of
        // a line holds no line feed.
        int count = 0;
        if (ioctl(saved_modes[i].fd, FIONREAD, &count) != 0 || count < 0) return 0;
        return static_cast<std::size_t>(count);
    }
    return 0;
}

void enter_console_mode() {
    apply_console_modes();
    in_console_mode = 1;
}

void set_keyboard_flags_pushed(int flags) {
    pushed_flags = flags;
    keyboard_protocol = true;
    push_flags();
}

bool terminal_in_foreground() {
    for (int i = 0; i < saved_count; ++i) {
        // A terminal that is not the controlling one has no foreground.
        pid_t foreground = tcgetpgrp(saved_modes[i].fd);
        if (foreground >= 0 && foreground != own_process_group()) {
            // In the background the modes are the shell's to change.
            saved_modes_in_force = 0;
            return false;
        }
    }
    return true;
}

void note_start_queries_sent() { queries_sent_ms = monotonic_ms(); }

void note_start_answer() {
    if (round_trip_ms < 0 && queries_sent_ms >= 0) round_trip_ms = monotonic_ms() - queries_sent_ms;
}

void add_device_attributes_awaited(int count) {
    int due = device_attributes_awaited + count;
    device_attributes_awaited = due < 0 ? 0 : due;
}

void restore_terminal_modes() {
    // No signal handler may cut in here and find the work half done.
    SignalsHeld held;
    // In the background the terminal is the shell's, modes and all: the
    // program gave it back when it stopped, or the shell took it.
    if (in_console_mode && terminal_in_foreground()) {
        const bool writable = send_held_output(way_out_stall_ms);
        if (writable) end_the_cursors_row(way_out_stall_ms);
        put_back_modes(writable);
    }
    in_console_mode = 0;
}

void reenter_console_mode() {
    SignalsHeld held;
    apply_console_modes();
    // Marked before the push: a signal taken in the push's wait (a terminal
    // that takes no output) puts the modes back.
    in_console_mode = 1;
    if (keyboard_protocol && !flags_on_terminal && terminal_output_fd >= 0) push_flags();
}

SignalCharacters signal_characters() {
    for (int i = 0; i < saved_count; ++i) {
        if (!saved_modes[i].input) continue;
        const termios& t = saved_modes[i].saved;
        auto key = [&t](int which) -> char32_t {
            if (!(t.c_lflag & ISIG) || t.c_cc[which] == _POSIX_VDISABLE) return 0;
            return static_cast<unsigned char>(t.c_cc[which]);
        };
        return {key(VINTR), key(VQUIT), key(VSUSP)};
    }
    return {3, 28, 26};
}

}  // namespace posix_console
