// A failing run of the dialogue against its normal run, measured alternately
// in the same run: both start in an 80x25 pseudo-terminal whose other end is
// a terminal emulator (libvterm, which answers the start-up queries), and get
// their input typed at once when the first prompt shows. The failing run gets
// "abc" and ends with the run-time error report and its source lines; the
// normal run gets the ten numbers and the final key. Prints the medians and
// the failing run's time as a ratio to the normal run's.
//
// Where the failing run's time goes, measured in the same run:
// - the failing run again where the debug-information library is not found
//   (LD_LIBRARY_PATH names WITHOUT_LIBDW, which holds a libdw.so.1 without
//   its routines): its report has addresses alone;
// - loading the library alone: a child that loads it and ends, against one
//   that ends at once.
//
//   failing_run MASSIV [RUNS [WITHOUT_LIBDW]]
#include <dlfcn.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int ROWS = 25;
constexpr int COLS = 80;
constexpr std::string_view PROMPT = "Vvedi 1 element :>";

struct Run {
    const char* name;
    std::string input;
    int status;                // the exit status expected
    std::vector<std::string> shown;  // texts that must stand on the screen at the end
    const char* library_path = nullptr;  // LD_LIBRARY_PATH of the program, where set
};

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void terminal_reply(const char* s, std::size_t len, void* user) {
    write_all(*static_cast<int*>(user), s, len);
}

std::string screen_text(VTermScreen* screen) {
    std::string all;
    std::vector<char> row(COLS * 4 + 1);
    for (int r = 0; r < ROWS; ++r) {
        VTermRect rect = {r, r + 1, 0, COLS};
        std::size_t n = vterm_screen_get_text(screen, row.data(), row.size() - 1, rect);
        all.append(row.data(), n);
        all.push_back('\n');
    }
    return all;
}

// Milliseconds from the start of the program to its end; negative when the
// run went wrong (then the screen goes to standard error).
double run_once(const char* massiv, const Run& run) {
    struct winsize size {};
    size.ws_col = COLS;
    size.ws_row = ROWS;
    int master = -1;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (child == 0) {
        if (run.library_path != nullptr) setenv("LD_LIBRARY_PATH", run.library_path, 1);
        execl(massiv, massiv, static_cast<char*>(nullptr));
        _exit(127);
    }
    VTerm* vt = vterm_new(ROWS, COLS);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, terminal_reply, &master);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);

    bool typed = false;
    char buffer[65536];
    const auto deadline = start + std::chrono::seconds(60);
    for (;;) {
        struct pollfd p = {master, POLLIN, 0};
        int ready = poll(&p, 1, 1000);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            break;
        }
        if (ready <= 0) continue;
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the program's side of the terminal is closed
        vterm_input_write(vt, buffer, static_cast<std::size_t>(n));
        if (!typed && screen_text(screen).find(PROMPT) != std::string::npos) {
            write_all(master, run.input.data(), run.input.size());
            typed = true;
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    close(master);
    const std::string text = screen_text(screen);
    vterm_free(vt);

    bool right = typed && WIFEXITED(status) && WEXITSTATUS(status) == run.status;
    for (const std::string& s : run.shown) right = right && text.find(s) != std::string::npos;
    if (!right) {
        std::fprintf(stderr, "%s run went wrong (status %d); the screen:\n%s", run.name, status,
                     text.c_str());
        return -1;
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Milliseconds for a child that loads libdw (or, LOAD false, nothing) and
// ends.
double child_loading(bool load) {
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) _exit(load && dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL) == nullptr ? 1 : 0);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "libdw.so.1 could not be loaded\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MASSIV [RUNS [WITHOUT_LIBDW]]\n", argv[0]);
        return 2;
    }
    const char* massiv = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 21;
    const char* without_libdw = argc > 3 ? argv[3] : nullptr;
    const Run failing = {"failing", "abc\r", 106, {"Runtime error 106 at $", "  main,  line "}};
    const Run bare = {"failing without source lines", "abc\r", 106, {"Runtime error 106 at $"}, without_libdw};
    const Run normal = {"normal", "5\r-3\r12\r0\r7\r100\r-32768\r32767\r8\r1\r\r", 0,
                        {"1 8 32767 -32768 100 7 0 12 -3 5"}};

    std::vector<double> failing_ms, bare_ms, normal_ms, loading_ms, nothing_ms;
    for (int i = 0; i < runs; ++i) {  // alternated, so that noise falls on all
        double f = run_once(massiv, failing);
        double n = run_once(massiv, normal);
        if (f < 0 || n < 0) return 1;
        failing_ms.push_back(f);
        normal_ms.push_back(n);
        if (without_libdw != nullptr) {
            double b = run_once(massiv, bare);
            if (b < 0) return 1;
            bare_ms.push_back(b);
            loading_ms.push_back(child_loading(true));
            nothing_ms.push_back(child_loading(false));
        }
    }
    const double f = median(failing_ms), n = median(normal_ms);
    std::printf("%dx%d pseudo-terminal, input typed at once at the first prompt, medians of %d runs\n",
                COLS, ROWS, runs);
    std::printf("  failing run (abc, report with source lines) %8.2f ms\n", f);
    std::printf("  normal run (ten numbers, the final key)     %8.2f ms\n", n);
    std::printf("  ratio failing / normal: %.2f\n", f / n);
    if (without_libdw != nullptr) {
        const double b = median(bare_ms);
        const double load = median(loading_ms) - median(nothing_ms);
        std::printf("  failing run, libdw not found (addresses alone) %8.2f ms, %.2f of the normal run\n", b,
                    b / n);
        std::printf("  the source lines: %.2f ms, %.2f of the normal run; of it loading libdw alone: %.2f ms, "
                    "%.2f of the normal run\n",
                    f - b, (f - b) / n, load, load / n);
    }
    return 0;
}
