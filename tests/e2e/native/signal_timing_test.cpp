// Signals at chosen instants of the real build/native/massiv's start-up: a
// SIGTERM (and a real-time signal, which the program takes at its waits)
// delivered right after each of its terminal ioctls and writes in turn
// (strace's signal injection), on a legacy and a kitty-protocol terminal.
// Whatever the instant, the signal ends the program and the terminal is left
// as it was found: its modes, the keyboard protocol's flags, nothing of its
// answers for the shell.
// And under ltrace, which passes each signal on to the program, the hold's
// timer signal is still the timer's: the dialogue runs as untraced.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "program_under_test.h"
#include "pty_session.h"

namespace {

const std::string& massiv_path = program_under_test();
// A folder of the run's own for strace's output, removed at its end.
class TraceFolder : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/massiv-signal-timing-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        path = pattern;
    }
    void TearDown() override {
        std::remove((path + "/trace").c_str());
        rmdir(path.c_str());
    }
    std::string path;
};
TraceFolder* const trace_folder = static_cast<TraceFolder*>(::testing::AddGlobalTestEnvironment(new TraceFolder));

bool strace_works() {
    return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

// How many calls of the system call the trace shows.
int calls_traced(const std::string& path, const std::string& call) {
    std::ifstream in(path);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(call + "(", 0) == 0;
    return n;
}

struct Instant {
    PtySession::Kind kind;
    const char* call;
    int sig;  // SIGTERM, or one the program takes at its waits
};

class SignalAtEveryCall : public ::testing::TestWithParam<Instant> {};

TEST_P(SignalAtEveryCall, LeavesTheTerminalAsFound) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    const Instant& at = GetParam();
    const std::string trace = trace_folder->path + "/trace";
    for (int k = 1; k <= 60; ++k) {
        SCOPED_TRACE(std::string(at.call) + " " + std::to_string(k));
        PtySession::Options o;
        o.kind = at.kind;
        const std::string inject =
            std::string(at.call) + ":signal=" + std::to_string(at.sig) + ":when=" + std::to_string(k);
        o.argv = {"/usr/bin/strace", "-o", trace, "-e", std::string("trace=") + at.call,
                  "-e", "inject=" + inject, massiv_path};
        PtySession s(o);
        // Up to the first prompt and, on a kitty terminal, the flags pushed;
        // or to the end.
        bool started = s.wait_for([&] {
            bool prompted = s.row(0) == "Vvedi 1 element :>" &&
                            (at.kind == PtySession::Kind::legacy || s.keyboard_flags().size() == 1);
            return prompted || kill(s.program_pid(), 0) != 0;
        });
        std::optional<int> status = s.wait_exit(started ? 200 : 5000);
        const bool ended = status.has_value();
        // Whether the program made the call the signal comes after (the
        // trace is written as it goes) before the test ends it.
        const bool injected = calls_traced(trace, at.call) >= k;
        if (!ended) {
            // The signal came later, or never: the program and its tracer.
            kill(-s.program_pid(), SIGTERM);
            ASSERT_TRUE(s.wait_exit());
        }
        EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
        EXPECT_TRUE(s.keyboard_flags().empty());
        EXPECT_EQ(s.unread_input(), "");
        // Where it came, it ended the program (strace ends as its tracee).
        if (injected) {
            EXPECT_TRUE(ended && WIFSIGNALED(*status) && WTERMSIG(*status) == at.sig)
                << (ended ? *status : -1);
        }
        if (HasFailure()) return;
        // The start-up (and the way out the test's SIGTERM brought) had
        // fewer such calls: every instant of it was tried.
        if (calls_traced(trace, at.call) < k) return;
    }
    ADD_FAILURE() << "the start-up makes more calls than tried";
}

using Kind = PtySession::Kind;

INSTANTIATE_TEST_SUITE_P(
    StartUp, SignalAtEveryCall,
    ::testing::Values(Instant{Kind::legacy, "ioctl", SIGTERM}, Instant{Kind::legacy, "write", SIGTERM},
                      Instant{Kind::kitty, "ioctl", SIGTERM}, Instant{Kind::kitty, "write", SIGTERM},
                      Instant{Kind::kitty, "ioctl", SIGRTMIN + 5}, Instant{Kind::kitty, "write", SIGRTMIN + 5}),
    [](const auto& info) {
        return std::string(info.param.kind == Kind::kitty ? "kitty_" : "legacy_") + info.param.call +
               (info.param.sig == SIGTERM ? "" : "_realtime");
    });

TEST(Traced, DialogueRunsUnderLtraceAsUntraced) {
    if (std::system("ltrace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "ltrace cannot trace here";
    PtySession::Options o;
    o.argv = {"/usr/bin/ltrace", "-o", "/dev/null", massiv_path};
    PtySession s(o);
    const char* const inputs[10] = {"5", "-3", "12", "0", "7", "100", "-32768", "32767", "8", "1"};
    for (int k = 1; k <= 10; ++k) {
        std::string prompt = "Vvedi " + std::to_string(k) + " element :>";
        ASSERT_TRUE(s.wait_for([&] { return s.row(k - 1) == prompt && s.cursor().row == k - 1; }, 20000))
            << "row " << k - 1 << " is '" << s.row(k - 1) << "'";
        s.type(std::string(inputs[k - 1]) + "\r");
    }
    ASSERT_TRUE(s.wait_for([&] { return s.row(13) == "1 8 32767 -32768 100 7 0 12 -3 5"; }, 20000)) << s.row(13);
    s.type("x");
    auto status = s.wait_exit(20000);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

}  // namespace
