/*
 * Runs a program on the slave side of a pseudo-terminal while the test process plays the terminal
 * on the master side. The constructor forks a session leader that acts as the shell, which forks
 * the program and sends its pid back through a pipe. After that the session advances only when a
 * method pumps: pump() drains the descriptors without blocking, take_output() filters the bytes
 * for libvterm, and reply() decides when an answer goes back. The screen and the collected output
 * therefore show the state as of the last pump, which the waiting methods repeat until their
 * condition holds.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/common/codepage.h"

namespace {

// Reads errno, so it has to follow the failed call directly.
void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

// The read loops in pump() end when a read finds nothing; on a blocking descriptor they would hang
// there.
void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

PtySession::PtySession(Options options) : options_(std::move(options)) {
    // O_NOCTTY keeps this terminal from becoming the test process's own controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) fail("pty");
    std::string slave_name = ptsname(master_);
    slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) fail("slave");
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options_.rows);
    size.ws_col = static_cast<unsigned short>(options_.columns);
    ioctl(master_, TIOCSWINSZ, &size);
    tcgetattr(slave_, &initial_modes_);
    if (options_.modes) {
        options_.modes(initial_modes_);
        tcsetattr(slave_, TCSANOW, &initial_modes_);
        // Read back because tcsetattr() reports success even if it applied only some of the
        // changes; initial_modes_ must hold what the terminal really has.
        tcgetattr(slave_, &initial_modes_);
    }

    vt_ = vterm_new(options_.rows, options_.columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    // Set before the prelude is written, so queries inside the prelude reach reply() too.
    vterm_output_set_callback(vt_, &PtySession::answer, this);
    if (!options_.prelude.empty()) vterm_input_write(vt_, options_.prelude.data(), options_.prelude.size());

    int reports[2], input[2] = {-1, -1}, piped[2] = {-1, -1};
    if (pipe(reports) != 0) fail("pipe");
    if (options_.piped_input && pipe(input) != 0) fail("pipe");
    if (options_.output_to_pipe && pipe(piped) != 0) fail("pipe");

    // Keys typed before the program starts meet the terminal's line mode.
    if (!options_.typed_ahead.empty())
        (void)!write(master_, options_.typed_ahead.data(), options_.typed_ahead.size());

    // The program runs as a job of a small stand-in for a shell (the session
    // leader), so that job control works as in a real terminal: its process
    // group is not orphaned and can be stopped. The stand-in hands the
    // terminal to the job or takes it back on command, and reports the job's
    // stops as a shell sees them.
    int job[2], control[2], events[2];
    if (pipe(job) != 0 || pipe(control) != 0 || pipe(events) != 0) fail("pipe");
    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        // Whatever the caller ignored, the program starts as from a shell.
        for (int sig = 1; sig <= SIGRTMAX; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
        // The signal mask survives fork and exec, so resetting the handlers alone would leave the
        // caller's blocked signals blocked.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Only a session leader without a terminal can claim one, which the TIOCSCTTY below does;
        // tcsetpgrp() in turn needs that terminal.
        setsid();
        // Signals that dump core end the program here too: no core file.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        int tty = open(slave_name.c_str(), O_RDWR);
        ioctl(tty, TIOCSCTTY, 0);
        pid_t program = fork();
        if (program == 0) {
            // The parent makes the same call on its side, so the group exists whichever process
            // runs first.
            setpgid(0, 0);
            if (!options_.start_in_background) {
                ::signal(SIGTTOU, SIG_IGN);
                // The new group is still in the background, where tcsetpgrp() raises SIGTTOU;
                // unless ignored, that would stop the child before it runs the program.
                tcsetpgrp(tty, getpid());
                ::signal(SIGTTOU, SIG_DFL);
            }
            // Ignored signals and the blocked mask pass through exec, so the program starts with
            // both.
            for (int sig : options_.ignored_signals) ::signal(sig, SIG_IGN);
            sigset_t blocked;
            sigemptyset(&blocked);
            for (int sig : options_.blocked_signals) sigaddset(&blocked, sig);
            sigprocmask(SIG_BLOCK, &blocked, nullptr);
            dup2(options_.piped_input ? input[0] : tty, 0);
            dup2(options_.output_to_pipe ? piped[1] : tty, 1);
            dup2(tty, 2);
            dup2(reports[1], 3);
            // The inherited pipe ends must go: a program holding the writing end of its own piped
            // input would never see that input end.
            for (int fd = 4; fd < 256; ++fd) close(fd);
            setenv("TERM", options_.term.c_str(), 1);
            // The locale as the test says, whatever the caller's: none.
            for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"}) unsetenv(name);
            // Comes after the locale variables are unset, so a test that names one of them still
            // gets it.
            for (const auto& [name, value] : options_.environment) {
                if (value.empty())
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), value.c_str(), 1);
            }
            // The pointers refer to the strings in options_.argv, and execv() needs the closing
            // null. It does not search PATH, so the first argument must be a path.
            std::vector<char*> args;
            for (std::string& a : options_.argv) args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            // Leaves without running the exit handlers or flushing the stdio buffers copied from
            // the test process.
            _exit(127);
        }
        setpgid(program, program);
        (void)!write(job[1], &program, sizeof program);
        // A shell hands its terminal over while in the background itself.
        ::signal(SIGTTOU, SIG_IGN);
        // Copies left open here would keep the pipes from ending, for instance the program's piped
        // input after the test has closed its end.
        for (int fd = 0; fd < 256; ++fd)
            if (fd != tty && fd != control[0] && fd != events[1]) close(fd);
        pollfd commands{control[0], POLLIN, 0};
        int status = 0;
        for (;;) {
            // The 10 ms limit makes the loop take turns between commands and the program's state,
            // so a stop is noticed soon even when no command comes.
            if (poll(&commands, 1, 10) > 0) {
                char command = 0;
                // poll() skips a negative descriptor, so the loop keeps watching the program
                // instead of spinning on the closed pipe.
                if (read(commands.fd, &command, 1) != 1) commands.fd = -1;  // the test is gone
                // After setsid() this group's number is the leader's pid, the value
                // shell_takes_terminal() waits for.
                if (command == 'b') tcsetpgrp(tty, getpgrp());
                if (command == 'f') tcsetpgrp(tty, program);
            }
            // WUNTRACED adds stops to what is reported; with WNOHANG the result is 0 while nothing
            // has changed.
            if (waitpid(program, &status, WNOHANG | WUNTRACED) != program) continue;
            if (!WIFSTOPPED(status)) break;
            char stop = static_cast<char>(WSTOPSIG(status));
            (void)!write(events[1], &stop, 1);
        }
        // The leader ends the way the program did, so wait_exit() gets an equivalent status: a
        // program killed by SIGTERM shows as killed by SIGTERM, one that exits with 3 as exit code
        // 3.
        if (WIFSIGNALED(status)) {
            ::signal(WTERMSIG(status), SIG_DFL);
            raise(WTERMSIG(status));
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 255);
    }
    // Closed before the read, so that a leader that dies without reporting gives end of file and
    // not an endless wait.
    close(job[1]);
    if (read(job[0], &program_, sizeof program_) != sizeof program_) fail("job");
    close(job[0]);
    close(control[0]);
    control_fd_ = control[1];
    close(events[1]);
    events_fd_ = events[0];
    set_nonblocking(events_fd_);
    close(reports[1]);
    reports_fd_ = reports[0];
    set_nonblocking(reports_fd_);
    if (options_.piped_input) {
        close(input[0]);
        (void)!write(input[1], options_.piped_input->data(), options_.piped_input->size());
        // The program sees end of input once the last writing end is closed; keeping this one puts
        // that off until the destructor.
        if (options_.piped_input_stays_open)
            input_writer_ = input[1];
        else
            close(input[1]);
    }
    if (options_.output_to_pipe) {
        close(piped[1]);
        piped_fd_ = piped[0];
        set_nonblocking(piped_fd_);
    }
    set_nonblocking(master_);
}

PtySession::~PtySession() {
    // Once wait_exit() has reaped the leader, its pid may belong to another process, so no signal
    // is sent then.
    if (!exited_ && pid_ > 0) {
        kill(program_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, reports_fd_, piped_fd_, input_writer_, control_fd_, events_fd_})
        if (fd >= 0) close(fd);
    if (vt_ != nullptr) vterm_free(vt_);
}

// Static because libvterm takes a plain function pointer; self is the session registered with it.
// It runs inside vterm_input_write(), while output is being taken in.
void PtySession::answer(const char* bytes, std::size_t n, void* self) {
    static_cast<PtySession*>(self)->reply(std::string(bytes, n));
}

// libvterm's answers and the kitty flag reports both pass through here, so one timing rule covers
// them.
void PtySession::reply(const std::string& bytes) {
    if (options_.answers == Answers::never) return;
    if (options_.answers == Answers::held) {
        held_ += bytes;
        return;
    }
    if (options_.answers == Answers::late) {
        // The delay is the same for each answer, so the queue stays sorted by due time and its
        // front is the next to go.
        late_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.answer_delay_ms), bytes});
        return;
    }
    (void)!write(master_, bytes.data(), bytes.size());
}

void PtySession::send_due_answers() {
    auto now = std::chrono::steady_clock::now();
    while (!late_.empty() && late_.front().due <= now) {
        (void)!write(master_, late_.front().bytes.data(), late_.front().bytes.size());
        late_.erase(late_.begin());
    }
}

void PtySession::release_answers() {
    // The mode changes first; otherwise reply() would put the bytes straight back into held_.
    options_.answers = Answers::at_once;
    std::string held;
    held.swap(held_);
    reply(held);
}

// Keeps kitty's keyboard protocol sequences (CSI ? u, CSI > n u, CSI < n u,
// CSI = n ; m u) away from the emulator, which does not know them, and acts
// on them as a kitty terminal would.
void PtySession::take_output(const char* bytes, std::size_t n) {
    // Recorded before any filtering or conversion, so output() also shows the kitty sequences and
    // the original ISO 8859-1 bytes.
    output_.append(bytes, n);
    // The carried bytes were converted when they first arrived, so they go in front of the new
    // ones and are not converted again.
    std::string in = carry_;
    if (options_.utf8) {
        in.append(bytes, n);
    } else {
        // libvterm reads no ISO 8859-1: the emulator gets each of its
        // characters in UTF-8 (a character of the set is its code point).
        for (std::size_t i = 0; i < n; ++i) {
            // For example 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
            auto b = static_cast<unsigned char>(bytes[i]);
            if (b < 0x80) {
                in += static_cast<char>(b);
            } else {
                in += static_cast<char>(0xC0 | (b >> 6));
                in += static_cast<char>(0x80 | (b & 0x3F));
            }
        }
    }
    carry_.clear();
    std::string pass;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\x1b') {
            pass += in[i];
            continue;
        }
        // An escape at the end of a read may begin a sequence whose rest is still to come, so it
        // waits in carry_.
        if (i + 1 >= in.size()) {
            carry_ = in.substr(i);
            break;
        }
        if (in[i + 1] != '[') {
            pass += in[i];
            continue;
        }
        // Skips parameter and intermediate bytes, so j lands on the final byte that names the
        // sequence.
        std::size_t j = i + 2;
        while (j < in.size() && in[j] >= 0x20 && in[j] <= 0x3F) ++j;
        // A read can split a sequence anywhere: "ESC [ ?" is kept here, and a "u" in the next read
        // completes it.
        if (j >= in.size()) {
            carry_ = in.substr(i);
            break;
        }
        // Without parameters this is the final byte itself, so a plain "ESC [ u" matches no leader
        // and goes on to the emulator.
        char leader = in[i + 2];
        if (in[j] == 'u' && (leader == '?' || leader == '>' || leader == '<' || leader == '=')) {
            // In "ESC [ > 5 u" with i = 0, j is 4 and params is "5". With "5;1" atoi() stops at
            // the semicolon and gives 5; no number gives -1.
            std::string params = in.substr(i + 3, j - i - 3);
            int value = params.empty() ? -1 : std::atoi(params.c_str());
            if (leader == '?') {
                // Counted for a legacy terminal too, which swallows the query and sends no answer.
                ++queries_;
                if (options_.kind == Kind::kitty) {
                    reply("\x1b[?" + std::to_string(flag_stack_.empty() ? 0 : flag_stack_.back()) + "u");
                }
            } else if (options_.kind == Kind::kitty) {
                if (leader == '>') flag_stack_.push_back(value < 0 ? 0 : value);
                if (leader == '<') {
                    // No number pops one entry, and an empty stack ends the loop early: popping 2
                    // from three entries leaves one, popping 5 leaves none.
                    for (int k = value < 0 ? 1 : value; k > 0 && !flag_stack_.empty(); --k) flag_stack_.pop_back();
                    const std::string& late = options_.sent_after_pop;
                    if (!late.empty()) (void)!write(master_, late.data(), late.size());
                }
                if (leader == '=' && !flag_stack_.empty()) flag_stack_.back() = value;
            }
        } else {
            pass += in.substr(i, j + 1 - i);
        }
        // The loop's own increment then steps past the final byte.
        i = j;
    }
    if (!pass.empty()) vterm_input_write(vt_, pass.data(), pass.size());
}

void PtySession::pump(int timeout_ms) {
    send_due_answers();
    // Shortens the wait so that a late answer goes out when it falls due: with 30 ms left, a 100
    // ms timeout becomes 30.
    if (!late_.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(late_.front().due - std::chrono::steady_clock::now());
        timeout_ms = std::min(timeout_ms, static_cast<int>(std::max<long long>(0, left.count())));
    }
    // The optional pipe comes last so that a count of 2 leaves it out. The job's stops are not
    // polled for; they are read below on each pump.
    pollfd fds[3] = {{master_, POLLIN, 0}, {reports_fd_, POLLIN, 0}, {piped_fd_, POLLIN, 0}};
    poll(fds, piped_fd_ >= 0 ? 3 : 2, timeout_ms);
    send_due_answers();
    char buffer[8192];
    for (;;) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        // Covers both nothing to read for now and a terminal or pipe that has ended.
        if (n <= 0) break;
        take_output(buffer, static_cast<std::size_t>(n));
    }
    for (;;) {
        ssize_t n = read(reports_fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        reports_.append(buffer, static_cast<std::size_t>(n));
    }
    for (char stop; read(events_fd_, &stop, 1) == 1;) stops_.push_back(stop);
    while (piped_fd_ >= 0) {
        ssize_t n = read(piped_fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        piped_.append(buffer, static_cast<std::size_t>(n));
    }
}

void PtySession::type(const std::string& bytes) {
    // Takes in pending output first, so answers that go at once are sent ahead of the keys.
    pump(0);
    (void)!write(master_, bytes.data(), bytes.size());
}

// Reaches the program alone, not the leader. This member hides the C library's signal(), hence the
// ::signal() calls in the constructor.
void PtySession::signal(int sig) { kill(program_, sig); }

void PtySession::stop_output() { tcflow(slave_, TCOOFF); }

void PtySession::resume_output() { tcflow(slave_, TCOON); }

void PtySession::resize(int rows, int columns) {
    // What was written for the old size is laid out at that size. The emulator then changes before
    // the ioctl, so a redraw prompted by SIGWINCH meets the new size.
    pump(0);
    vterm_set_size(vt_, rows, columns);
    // row() takes its width from here.
    options_.rows = rows;
    options_.columns = columns;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
}

// The leader makes the change, since tcsetpgrp() works only on the caller's controlling terminal.
// The command is carried out some time later, so this waits until the terminal reports the
// expected group.
bool PtySession::hand_terminal(char command, pid_t group) {
    (void)!write(control_fd_, &command, 1);
    return wait_for([&] { return tcgetpgrp(master_) == group; });
}

bool PtySession::shell_takes_terminal() { return hand_terminal('b', pid_); }

bool PtySession::job_takes_terminal() { return hand_terminal('f', program_); }

// The terminal is not the test process's controlling terminal, so setting its modes from here
// raises no SIGTTOU.
void PtySession::shell_restores_modes() { tcsetattr(slave_, TCSANOW, &initial_modes_); }

// Goes straight to the emulator, so the text appears on the screen but not in output().
void PtySession::shell_prints(const std::string& text) { vterm_input_write(vt_, text.data(), text.size()); }

bool PtySession::program_stopped() const {
    std::string path = "/proc/" + std::to_string(program_) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    char buffer[512] = {};
    std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    // The program's name stands in parentheses and may itself contain spaces or ")", so the state
    // is looked for after the last one, as in "812 (a) b) T".
    const char* state = std::strrchr(buffer, ')');
    return n > 0 && state != nullptr && state[1] == ' ' && state[2] == 'T';
}

long PtySession::program_system_call() const {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(program_) + "/syscall").c_str(), "r");
    if (f == nullptr) return -1;
    long call = -1;
    // For a process that is not waiting the file holds the word "running", which does not parse as
    // a number and gives -1.
    if (std::fscanf(f, "%ld", &call) != 1) call = -1;
    std::fclose(f);
    return call;
}

bool PtySession::wait_for(const std::function<bool()>& condition, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Pumping before the test means that even a timeout of 0 checks the condition once against
        // fresh output.
        pump(0);
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Kept short because a condition may depend on something no descriptor announces, such as
        // the program's state in /proc.
        pump(10);
    }
}

bool PtySession::wait_for_row(int row_number, const std::string& text, int timeout_ms) {
    return wait_for([&] { return row(row_number) == text; }, timeout_ms);
}

// The call that succeeds also reaps the leader, so the status can be had only once.
std::optional<int> PtySession::wait_exit(int timeout_ms) {
    std::optional<int> result;
    wait_for(
        [&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) result = status;
            return result.has_value();
        },
        timeout_ms);
    if (result) {
        // Tells the destructor that there is nothing left to kill or reap.
        exited_ = true;
        pump(50);  // what the program wrote last
    }
    return result;
}

VTermScreenCell PtySession::cell(int x, int y) const {
    VTermScreenCell c{};
    // VTermPos holds the row first, the reverse of this method's x, y.
    vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
    return c;
}

char32_t PtySession::glyph(int x, int y) const {
    VTermScreenCell c = cell(x, y);
    // A cell nothing was written to holds 0 and reads as a space, so row() trims it just like a
    // written blank.
    return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
}

std::string PtySession::row(int y) const {
    std::u32string cells;
    for (int x = 0; x < options_.columns; ++x) cells += glyph(x, y);
    while (!cells.empty() && cells.back() == U' ') cells.pop_back();
    std::string s;
    for (char32_t c : cells) platform::codepage::append_utf8(c, s);
    return s;
}

VTermPos PtySession::cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
}

termios PtySession::terminal_modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

int PtySession::input_waiting() const {
    int n = 0;
    return ioctl(slave_, FIONREAD, &n) == 0 ? n : -1;
}

std::string PtySession::unread_input() {
    // Answers still on their way arrive first.
    wait_for([&] { return late_.empty(); });
    pump(0);
    termios modes = terminal_modes();
    termios raw = modes;
    // In line mode a read gives out only finished lines; without ICANON a partly typed line can be
    // read too.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // With both at 0 a read returns at once, and with 0 bytes when nothing is left, which ends the
    // loop below.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // TCSANOW leaves the waiting input alone; TCSAFLUSH would throw away the bytes this method is
    // after.
    tcsetattr(slave_, TCSANOW, &raw);
    std::string unread;
    char buffer[512];
    for (ssize_t n; (n = read(slave_, buffer, sizeof buffer)) > 0;) unread.append(buffer, static_cast<std::size_t>(n));
    tcsetattr(slave_, TCSANOW, &modes);
    return unread;
}

// Each differing field adds its name and a space: modes that differ only in ECHO give "c_lflag ".
std::string modes_difference(const termios& a, const termios& b) {
    std::string d;
    if (a.c_iflag != b.c_iflag) d += "c_iflag ";
    if (a.c_oflag != b.c_oflag) d += "c_oflag ";
    if (a.c_cflag != b.c_cflag) d += "c_cflag ";
    if (a.c_lflag != b.c_lflag) d += "c_lflag ";
    if (std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) != 0) d += "c_cc ";
    if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) d += "speed ";
    return d;
}

// "a" gives "ESC [ 97;1;97 u" and then "ESC [ 97;1:3 u"; a carriage return carries no text and
// gives "ESC [ 13 u" and "ESC [ 13;1:3 u". It goes byte by byte, so the text should be ASCII.
std::string kitty_keys(const std::string& text) {
    std::string out;
    for (char c : text) {
        std::string code = c == '\r' ? "13" : std::to_string(static_cast<unsigned char>(c));
        std::string with_text = c == '\r' ? code + "u" : code + ";1;" + code + "u";
        out += "\x1b[" + with_text + "\x1b[" + code + ";1:3u";
    }
    return out;
}
