// Runs a program and a reference program, alternately and several times each,
// in a pseudo-terminal of a given size whose other end is a terminal emulator
// (libvterm: it answers the queries a program may send), and prints for each
// the median wall time, processor time, peak memory and bytes sent to the
// terminal, then the program's figures as ratios to the reference's.
//
//   pty_bench [--cols N] [--rows N] [--runs N] [--wait TEXT] [--input TEXT]
//             [--input-file FILE] [--expect TEXT] [--until TEXT] [--status N]
//             [--answers now|never|MS] [--drain] [--name NAME] [--reference-name NAME]
//             -- PROGRAM [ARG...] -- REFERENCE [ARG...]
//
// --expect: TEXT must stand on the screen when a run ends, or the run counts
// as failed (a benchmark of a dialogue that went wrong measures nothing).
// --input is typed into the terminal at once (C escapes \r \n \t \e \\),
// after TEXT has appeared on the emulated screen if --wait is given, else at
// start. (The screen, not the byte stream: a program may draw blanks as
// cursor moves.) --input-file types the bytes of FILE after that input.
// --until: the run's time is the time until TEXT first stands on the screen;
// the program is then ended. --status: the exit status a run must end with
// (default 0). --answers: the terminal answers queries at once (default),
// never, or that many milliseconds late, as a terminal at the far end of a
// slow connection does.
// --drain: no emulator; the output is only read, as fast as it comes, and the
// start-up queries a program sends (cursor report, device attributes) are
// answered as a plain terminal answers them. --wait, --until and --expect
// then look for TEXT in the bytes received.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "pty_spawner.h"

namespace {

using Clock = std::chrono::steady_clock;

// How the emulated terminal answers the program's queries.
struct Answers {
    bool never = false;
    std::chrono::milliseconds delay{0};
};

struct Options {
    int cols = 80;
    int rows = 25;
    int runs = 7;
    std::string wait_for;
    std::string input;
    std::string expect;
    std::string until;
    int status = 0;
    Answers answers;
    bool drain = false;
    std::string name = "program";
    std::string reference_name = "reference";
    std::vector<char*> program;
    std::vector<char*> reference;
};

struct Figures {
    double wall_ms = 0;
    double cpu_ms = 0;  // the program's own processor time, user and system
    long peak_kb = 0;
    long bytes = 0;
    bool failed = false;
};

std::string unescape(const char* s) {
    std::string out;
    for (; *s != '\0'; ++s) {
        if (*s != '\\' || s[1] == '\0') {
            out.push_back(*s);
            continue;
        }
        switch (*++s) {
            case 'r': out.push_back('\r'); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'e': out.push_back('\x1b'); break;
            default: out.push_back(*s); break;
        }
    }
    return out;
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: pty_bench [--cols N] [--rows N] [--runs N] [--wait TEXT] [--input TEXT]\n"
                 "                 [--input-file FILE] [--expect TEXT] [--until TEXT] [--status N]\n"
                 "                 [--answers now|never|MS] [--drain] [--name NAME] [--reference-name NAME]\n"
                 "                 -- PROGRAM [ARG...] -- REFERENCE [ARG...]\n");
    std::exit(2);
}

std::string file_contents(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "pty_bench: cannot read %s\n", path);
        std::exit(2);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Answers parse_answers(std::string_view value) {
    Answers a;
    if (value == "never") {
        a.never = true;
    } else if (value != "now") {
        a.delay = std::chrono::milliseconds(std::atoi(std::string(value).c_str()));
    }
    return a;
}

Options parse(int argc, char** argv) {
    Options o;
    std::string input_file;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        std::string opt = argv[i];
        if (opt == "--drain") {
            o.drain = true;
            continue;
        }
        if (i + 1 >= argc) usage();
        const char* value = argv[++i];
        if (opt == "--cols") o.cols = std::atoi(value);
        else if (opt == "--rows") o.rows = std::atoi(value);
        else if (opt == "--runs") o.runs = std::atoi(value);
        else if (opt == "--wait") o.wait_for = unescape(value);
        else if (opt == "--input") o.input = unescape(value);
        else if (opt == "--input-file") input_file = file_contents(value);
        else if (opt == "--expect") o.expect = unescape(value);
        else if (opt == "--until") o.until = unescape(value);
        else if (opt == "--status") o.status = std::atoi(value);
        else if (opt == "--answers") o.answers = parse_answers(value);
        else if (opt == "--name") o.name = value;
        else if (opt == "--reference-name") o.reference_name = value;
        else usage();
    }
    o.input += input_file;
    for (++i; i < argc && std::strcmp(argv[i], "--") != 0; ++i) o.program.push_back(argv[i]);
    for (++i; i < argc; ++i) o.reference.push_back(argv[i]);
    if (o.program.empty() || o.reference.empty() || o.runs < 1) usage();
    o.program.push_back(nullptr);
    o.reference.push_back(nullptr);
    return o;
}

// The bytes typed into the terminal, written as the terminal takes them: a
// long paste must not block while the program's echo waits to be read.
struct Typing {
    std::string pending;
    std::size_t done = 0;
    bool active() const { return done < pending.size(); }
    void write_some(int fd) {
        ssize_t n = write(fd, pending.data() + done, pending.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
    }
};

// The terminal's answers (cursor reports, device attributes), held back
// until they are due.
struct Replies {
    Answers answers;
    std::deque<std::pair<Clock::time_point, std::string>> queue;
};

void terminal_reply(const char* s, std::size_t len, void* user) {
    auto* r = static_cast<Replies*>(user);
    if (r->answers.never) return;
    r->queue.emplace_back(Clock::now() + r->answers.delay, std::string(s, len));
}

// Whether TEXT stands in one row of the emulated screen.
bool screen_shows(VTermScreen* screen, int rows, int cols, const std::string& text) {
    std::vector<char> row(static_cast<std::size_t>(cols) * 4 + 1);
    for (int r = 0; r < rows; ++r) {
        VTermRect rect = {r, r + 1, 0, cols};
        std::size_t n = vterm_screen_get_text(screen, row.data(), row.size() - 1, rect);
        if (std::string_view(row.data(), n).find(text) != std::string_view::npos) return true;
    }
    return false;
}

// The screen's rows to standard error, to show what a failed run left.
void print_screen(VTermScreen* screen, int rows, int cols) {
    std::vector<char> row(static_cast<std::size_t>(cols) * 4 + 1);
    for (int r = 0; r < rows; ++r) {
        VTermRect rect = {r, r + 1, 0, cols};
        std::size_t n = vterm_screen_get_text(screen, row.data(), row.size() - 1, rect);
        while (n > 0 && row[n - 1] == ' ') --n;
        std::fprintf(stderr, "  |%.*s\n", static_cast<int>(n), row.data());
    }
}

// The far end of the pseudo-terminal: the emulator, or with --drain a reader
// of the bytes alone that answers the start-up queries as a plain terminal.
class Display {
public:
    Display(const Options& o, Replies& replies) : o_(o), replies_(replies) {
        if (o.drain) return;
        vt_ = vterm_new(o.rows, o.cols);
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, terminal_reply, &replies);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Display() {
        if (vt_ != nullptr) vterm_free(vt_);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    void feed(const char* bytes, std::size_t n) {
        if (vt_ != nullptr) {
            vterm_input_write(vt_, bytes, n);
            return;
        }
        // What came before is kept as far as a text or a query may reach
        // back into it.
        recent_.erase(0, recent_.size() > kept ? recent_.size() - kept : 0);
        searched_from_ = recent_.size();
        recent_.append(bytes, n);
        answer("\x1b[6n", "\x1b[1;1R");
        answer("\x1b[c", "\x1b[?62c");
    }

    bool shows(const std::string& text) const {
        if (vt_ != nullptr) return screen_shows(screen_, o_.rows, o_.cols, text);
        return recent_.find(text, searched_from_ >= text.size() ? searched_from_ - text.size() + 1 : 0) !=
                   std::string::npos ||
               std::find(found_.begin(), found_.end(), text) != found_.end();
    }

    // The screen (or the last bytes received) to standard error, to show
    // what a failed run left.
    void print() const {
        if (vt_ != nullptr) {
            print_screen(screen_, o_.rows, o_.cols);
        } else {
            const std::size_t n = std::min<std::size_t>(recent_.size(), 300);
            std::fprintf(stderr, "  the last bytes received: %s\n", recent_.c_str() + recent_.size() - n);
        }
    }

    // Whether TEXT is found now; if so it is still found once the bytes
    // that held it have gone by.
    void remember(const std::string& text) {
        if (vt_ == nullptr && shows(text) && std::find(found_.begin(), found_.end(), text) == found_.end())
            found_.push_back(text);
    }

private:
    static constexpr std::size_t kept = 4096;

    void answer(std::string_view query, std::string_view reply) {
        const std::size_t from = searched_from_ >= query.size() ? searched_from_ - query.size() + 1 : 0;
        for (std::size_t at = recent_.find(query, from); at != std::string::npos;
             at = recent_.find(query, at + 1))
            terminal_reply(reply.data(), reply.size(), &replies_);
    }

    const Options& o_;
    Replies& replies_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string recent_;
    std::size_t searched_from_ = 0;
    std::vector<std::string> found_;
};

// One run: start the program on a new pseudo-terminal, pass its output to the
// emulator, type the input when due, and wait for it to end (or, with
// --until, for the text to appear, and then end it).
Figures run_once(PtySpawner& spawner, const Options& o, const std::vector<char*>& argv) {
    const auto start = Clock::now();
    const int master = spawner.start(argv, o.cols, o.rows);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    Replies replies{o.answers, {}};
    Display display(o, replies);

    Figures f;
    Typing typing;
    bool input_due = false;
    auto type_input_if_due = [&] {
        if (input_due) return;
        if (!o.wait_for.empty() && !display.shows(o.wait_for)) return;
        typing.pending += o.input;
        input_due = true;
    };
    std::optional<Clock::time_point> until_seen;
    type_input_if_due();
    char buffer[65536];
    const auto deadline = start + std::chrono::seconds(120);
    for (;;) {
        auto now = Clock::now();
        while (!replies.queue.empty() && replies.queue.front().first <= now) {
            typing.pending += replies.queue.front().second;
            replies.queue.pop_front();
        }
        if (typing.active()) typing.write_some(master);
        if (now > deadline) {
            std::fprintf(stderr, "%s: no end after 120 s, stopped\n", argv[0]);
            f.failed = true;
            break;
        }
        int timeout = 1000;
        if (!replies.queue.empty()) {
            auto due = std::chrono::ceil<std::chrono::milliseconds>(replies.queue.front().first - now);
            timeout = static_cast<int>(std::clamp<long long>(due.count(), 0, timeout));
        }
        struct pollfd p = {master, static_cast<short>(POLLIN | (typing.active() ? POLLOUT : 0)), 0};
        if (poll(&p, 1, timeout) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;  // EIO: the program's side of the terminal is closed
        f.bytes += n;
        display.feed(buffer, static_cast<std::size_t>(n));
        if (!o.expect.empty()) display.remember(o.expect);
        type_input_if_due();
        if (!o.until.empty() && display.shows(o.until)) {
            until_seen = Clock::now();
            break;
        }
    }
    const PtySpawner::Ended ended = spawner.finish(until_seen || f.failed);
    const int status = ended.status;
    const struct rusage& usage = ended.usage;
    const auto end = until_seen.value_or(Clock::now());
    close(master);
    const bool expected_shown = o.expect.empty() || display.shows(o.expect);
    if (!expected_shown) display.print();
    f.wall_ms = std::chrono::duration<double, std::milli>(end - start).count();
    f.peak_kb = usage.ru_maxrss;
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    f.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    if (f.failed) {
    } else if (!o.until.empty() && !until_seen) {
        std::fprintf(stderr, "%s: \"%s\" never appeared\n", argv[0], o.until.c_str());
        f.failed = true;
    } else if (until_seen) {
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != o.status) {
        std::fprintf(stderr, "%s: ended with status %d\n", argv[0], status);
        f.failed = true;
    } else if (!input_due) {
        std::fprintf(stderr, "%s: \"%s\" never appeared, the input was not typed\n", argv[0],
                     o.wait_for.c_str());
        f.failed = true;
    } else if (!expected_shown) {
        std::fprintf(stderr, "%s: \"%s\" is not on the screen at the end\n", argv[0], o.expect.c_str());
        f.failed = true;
    }
    return f;
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Medians {
    double wall_ms;
    double cpu_ms;
    double peak_kb;
    double bytes;
};

Medians medians(const std::vector<Figures>& runs) {
    std::vector<double> wall, cpu, peak, bytes;
    for (const Figures& f : runs) {
        wall.push_back(f.wall_ms);
        cpu.push_back(f.cpu_ms);
        peak.push_back(static_cast<double>(f.peak_kb));
        bytes.push_back(static_cast<double>(f.bytes));
    }
    return {median(wall), median(cpu), median(peak), median(bytes)};
}

}  // namespace

int main(int argc, char** argv) {
    // First, while this process is small: each program's peak memory counts
    // what the process that forks it holds.
    PtySpawner spawner;
    const Options o = parse(argc, argv);
    std::vector<Figures> program_runs, reference_runs;
    bool failed = false;
    for (int i = 0; i < o.runs; ++i) {  // alternated, so that noise falls on both
        program_runs.push_back(run_once(spawner, o, o.program));
        reference_runs.push_back(run_once(spawner, o, o.reference));
        failed = failed || program_runs.back().failed || reference_runs.back().failed;
    }
    const Medians p = medians(program_runs);
    const Medians r = medians(reference_runs);
    std::printf("%dx%d pseudo-terminal, medians of %d runs each\n", o.cols, o.rows, o.runs);
    auto line = [](const std::string& name, const Medians& m) {
        std::printf("  %-28s %10.1f ms %9.1f ms processor %8.0f KiB peak %10.0f bytes to the terminal\n",
                    name.c_str(), m.wall_ms, m.cpu_ms, m.peak_kb, m.bytes);
    };
    line(o.name, p);
    line(o.reference_name, r);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("  ratio %s / %s: time %.2f, processor time %.2f, peak memory %.2f, bytes %.2f\n",
                o.name.c_str(), o.reference_name.c_str(), ratio(p.wall_ms, r.wall_ms),
                ratio(p.cpu_ms, r.cpu_ms), ratio(p.peak_kb, r.peak_kb), ratio(p.bytes, r.bytes));
    std::printf("  time %s - %s: %+.1f ms\n", o.name.c_str(), o.reference_name.c_str(),
                p.wall_ms - r.wall_ms);
    return failed ? 1 : 0;
}
