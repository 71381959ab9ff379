// The real build/native/massiv on a terminal across a slow link: every
// answer to its queries comes a round trip late. However the program ends
// (after the answers came, before they came, stopped and continued while it
// waits for them on its way out), nothing the terminal answered is left in
// the input for the shell.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program_under_test.h"
#include "pty_session.h"

namespace {

const std::string& massiv_path = program_under_test();

using Kind = PtySession::Kind;

enum class End {
    after_the_answers,   // a wrong answer typed once the start-up answers came
    before_the_answers,  // a wrong answer typed ahead: the program ends at once
    stopped_on_the_way_out,  // SIGSTOP while it waits for its last answer, SIGCONT once it came
};

struct Link {
    const char* name;
    Kind kind;
    int round_trip_ms;
    End end;
};

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

class SlowLink : public ::testing::TestWithParam<Link> {};

TEST_P(SlowLink, NothingTheTerminalAnsweredIsLeftForTheShell) {
    const Link& link = GetParam();
    PtySession::Options o;
    o.argv = {massiv_path};
    o.kind = link.kind;
    o.answers = PtySession::Answers::late;
    o.answer_delay_ms = link.round_trip_ms;
    if (link.end == End::before_the_answers) o.typed_ahead = "abc\n";
    PtySession s(o);
    if (link.end != End::before_the_answers) {
        ASSERT_TRUE(s.wait_for([&] { return s.row(0) == "Vvedi 1 element :>"; }));
        if (link.kind == Kind::kitty) {
            ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
        }
        // Every start-up answer has come and the program has read it.
        ASSERT_TRUE(s.wait_for([&] { return !s.answers_on_the_way() && s.input_waiting() == 0; }));
        s.type(link.kind == Kind::kitty ? kitty_keys("abc\r") : "abc\r");
    }
    if (link.end == End::stopped_on_the_way_out) {
        // The way out asks once more; stopped before the answer comes.
        ASSERT_TRUE(s.wait_for([&] { return count(s.output(), "\x1b[c") == 2; }));
        s.signal(SIGSTOP);
        ASSERT_TRUE(s.wait_for([&] { return s.program_stopped(); }));
        // The answer comes meanwhile.
        ASSERT_TRUE(s.wait_for([&] { return !s.answers_on_the_way() && s.input_waiting() > 0; }));
        s.signal(SIGCONT);
    }
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 106);
    EXPECT_EQ(s.unread_input(), "");
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Links, SlowLink,
    ::testing::Values(Link{"legacy_150ms_after", Kind::legacy, 150, End::after_the_answers},
                      Link{"legacy_300ms_before", Kind::legacy, 300, End::before_the_answers},
                      Link{"kitty_150ms_after", Kind::kitty, 150, End::after_the_answers},
                      Link{"kitty_300ms_after", Kind::kitty, 300, End::after_the_answers},
                      Link{"kitty_300ms_before", Kind::kitty, 300, End::before_the_answers},
                      Link{"kitty_300ms_stopped", Kind::kitty, 300, End::stopped_on_the_way_out}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal that takes no output: the program, stuck writing, still ends
// on Ctrl+C, SIGTERM or a signal that only another process sends (giving up
// the bytes of its way out) with the modes put back; also where it cannot
// open the terminal anew for its writes (no /proc, a terminal it may not
// open: another user's) and writes through the descriptor it was given.
struct Stall {
    int sig;
    bool reopenable;
};

class OutputStopped : public ::testing::TestWithParam<Stall> {};

// The program on a terminal it may not open: made unopenable (mode 0), and
// for root without the capabilities that would open it all the same.
std::vector<std::string> on_an_unopenable_terminal(const std::string& program) {
    return {"/bin/sh", "-c",
            "chmod 0 \"$(tty)\" || exit 120; "
            "if [ \"$(id -u)\" = 0 ]; then "
            "exec setpriv --bounding-set=-dac_override,-dac_read_search \"$0\"; fi; "
            "exec \"$0\"",
            program};
}

// In a write, or in the poll that waits for the terminal to take one.
bool waiting_to_write(const PtySession& s) {
    const long call = s.program_system_call();
    return call == SYS_write || call == SYS_poll;
}

// Root opens any terminal unless it can give up the capabilities to do so.
bool can_make_a_terminal_unopenable() {
    if (geteuid() != 0) return true;
    return std::system("setpriv --bounding-set=-dac_override,-dac_read_search true >/dev/null 2>&1") == 0;
}

TEST_P(OutputStopped, SignalsStillEndTheProgram) {
    const int sig = GetParam().sig;
    if (!GetParam().reopenable && !can_make_a_terminal_unopenable())
        GTEST_SKIP() << "root here cannot give up the capabilities that open any terminal";
    PtySession::Options o;
    if (GetParam().reopenable)
        o.argv = {massiv_path};
    else
        o.argv = on_an_unopenable_terminal(massiv_path);
    PtySession s(o);
    s.stop_output();
    ASSERT_TRUE(s.wait_for([&] { return waiting_to_write(s); }));
    // Nothing came through: the program waits on its first write.
    ASSERT_EQ(s.output(), "");
    if (sig == SIGINT) {
        s.type("\x03");
    } else {
        s.signal(sig);
    }
    auto status = s.wait_exit();
    s.resume_output();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << *status;
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

std::vector<Stall> stalls() {
    std::vector<Stall> all;
    for (bool reopenable : {true, false})
        for (int sig : {SIGINT, SIGTERM, SIGUSR1, SIGRTMIN + 2, SIGRTMAX}) all.push_back({sig, reopenable});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Signals, OutputStopped, ::testing::ValuesIn(stalls()), [](const auto& info) {
    return "signal" + std::to_string(info.param.sig) + (info.param.reopenable ? "" : "_not_reopenable");
});

}  // namespace
