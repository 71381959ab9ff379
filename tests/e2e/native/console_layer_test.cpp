// The posix backend's console over a real pseudo-terminal, with a small
// program that uses the console operations directly (console_probe): screen
// cells and colours as a terminal shows them, keys as legacy and kitty
// terminals send them, and the terminal left exactly as it was found however
// the program ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <sstream>

#include "program_under_test.h"
#include "pty_session.h"

namespace {

const std::string& probe_path = program_under_test();

PtySession::Options probe(const std::string& mode, PtySession::Kind kind = PtySession::Kind::legacy) {
    PtySession::Options o;
    o.argv = {probe_path, mode};
    o.kind = kind;
    return o;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

bool reported(const PtySession& s, const std::string& line) {
    for (const std::string& l : lines(s.reports()))
        if (l == line) return true;
    return false;
}

// Ends the keys probe with q as a kitty terminal sends it and checks that it
// ended normally, with the modes and the keyboard flags as they were found.
void quit_with_the_terminal_as_found(PtySession& s) {
    s.type("\x1b[113;1;113u");
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());
}

TEST(ConsoleLayer, ScreenCellsColoursAndCursorAsTheTerminalShowsThem) {
    PtySession::Options o = probe("screen");
    o.rows = 10;
    o.columns = 30;
    o.prelude = "$ one\r\n$ two\r\n$ three\r\n";
    PtySession s(o);
    ASSERT_TRUE(s.wait_for([&] { return s.reports().find("read") != std::string::npos; })) << s.reports();
    // Written before anything placed the cursor: where the terminal had it.
    EXPECT_TRUE(reported(s, "info 1 size 30 10 cursor 5 3 attr 7 window 0 0 29 9")) << s.reports();
    EXPECT_TRUE(reported(s, "read col attr 1E region 0 3")) << s.reports();
    // A cell's attribute is set wherever it lies in the buffer, the last
    // error left as it was; outside the buffer and on a handle with no
    // screen the write fails with ERROR_INVALID_PARAMETER and a count of 0.
    EXPECT_TRUE(reported(s, "attributes 1/1/6 0/0/87 0/0/87 1/1/6 1/1/6 1/0/6 0/0/87 uncounted 1")) << s.reports();
    ASSERT_TRUE(s.wait_for_row(5, "next"));
    EXPECT_EQ(s.row(0), "$ one");
    EXPECT_EQ(s.row(3), "start");
    // Stored control characters are glyphs; the stored escape sequence is text.
    EXPECT_EQ(s.row(1), "A\u263A\u2190[31mB\u2022\u2302\uFFFD\uFFFD");
    EXPECT_EQ(s.row(4), "processed       line");
    EXPECT_EQ(s.cursor().row, 5);
    EXPECT_EQ(s.cursor().col, 4);
    VTermScreenCell c = s.cell(0, 2);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg));
    EXPECT_EQ(c.fg.indexed.idx, 11);  // light yellow
    EXPECT_EQ(c.bg.indexed.idx, 4);   // blue
    c = s.cell(2, 2);
    EXPECT_EQ(c.fg.indexed.idx, 0);
    EXPECT_EQ(c.bg.indexed.idx, 7);
    for (int x : {5, 6, 7, 20}) {
        c = s.cell(x, 2);
        EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg) && c.fg.indexed.idx == 11 && c.bg.indexed.idx == 4) << x;
    }
    c = s.cell(8, 2);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
    c = s.cell(0, 4);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
    // Nothing stored reached the terminal raw.
    for (char raw : {'\x01', '\x07', '\x7f'}) EXPECT_EQ(s.output().find(raw), std::string::npos) << int(raw);
    EXPECT_EQ(s.output().find("\x1b[31m"), std::string::npos);
    EXPECT_EQ(s.output().find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(s.output().find("\x1b[?1049"), std::string::npos);  // never the alternate screen
    s.type("x");
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_EQ(s.row(5), "next");  // the screen stays as the program left it
}

// Output before anything placed the cursor waits a while for the terminal
// to say where its cursor is; without an answer it goes to the top left.
TEST(ConsoleLayer, OutputBeforeAnyPositioningWithoutACursorReportStartsAtTheTopLeft) {
    PtySession::Options o = probe("screen");
    o.rows = 10;
    o.columns = 30;
    o.prelude = "$ one\r\n$ two\r\n$ three\r\n";
    o.answers = PtySession::Answers::never;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for([&] { return s.reports().find("read") != std::string::npos; })) << s.reports();
    EXPECT_TRUE(reported(s, "info 1 size 30 10 cursor 5 0 attr 7 window 0 0 29 9")) << s.reports();
    ASSERT_TRUE(s.wait_for_row(5, "next"));
    EXPECT_EQ(s.row(0), "start");
    s.type("x");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

TEST(ConsoleLayer, LegacyKeysArriveAsPressAndRelease) {
    PtySession s(probe("keys"));
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_queries() == 1; }));
    s.type("a");
    s.type("\x1b[1;5D");
    s.type("\x1b");  // a lone Esc, told apart by the short wait
    ASSERT_TRUE(s.wait_for([&] { return s.reports().find("ch=001B") != std::string::npos; }));
    s.type("\x1b" "b");
    s.type("\x1bOq");
    s.type("q");
    ASSERT_TRUE(s.wait_exit());
    std::vector<std::string> want = {
        "press vk=41 scan=30 ch=0061 state=000",   "release vk=41 scan=30 ch=0061 state=000",
        "press vk=25 scan=75 ch=0000 state=108",   "release vk=25 scan=75 ch=0000 state=108",
        "press vk=1B scan=1 ch=001B state=000",    "release vk=1B scan=1 ch=001B state=000",
        "press vk=42 scan=48 ch=0062 state=002",   "release vk=42 scan=48 ch=0062 state=002",
        "press vk=61 scan=79 ch=0031 state=000",   "release vk=61 scan=79 ch=0031 state=000",
        "press vk=51 scan=16 ch=0071 state=000",
    };
    EXPECT_EQ(lines(s.reports()), want);
    EXPECT_TRUE(s.keyboard_flags().empty());
}

TEST(ConsoleLayer, KittyTerminalGetsFlagsPushedAndPoppedAndReportsReleases) {
    PtySession s(probe("keys", PtySession::Kind::kitty));
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    EXPECT_EQ(s.keyboard_flags().back(), 31);
    s.type("\x1b[57443;131u\x1b[57405;131u\x1b[57405;131:3u\x1b[57404;131u\x1b[57404;131:3u\x1b[57443;129:3u");
    s.type("\x1b[113;1;113u");
    ASSERT_TRUE(s.wait_exit());
    std::vector<std::string> want = {
        "press vk=12 scan=56 ch=0000 state=022",   "press vk=66 scan=77 ch=0036 state=022",
        "release vk=66 scan=77 ch=0036 state=022", "press vk=65 scan=76 ch=0035 state=022",
        "release vk=65 scan=76 ch=0035 state=022", "release vk=12 scan=56 ch=0000 state=020",
        "press vk=51 scan=16 ch=0071 state=000",
    };
    EXPECT_EQ(lines(s.reports()), want);
    EXPECT_TRUE(s.keyboard_flags().empty());
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

struct EndingSignal {
    int sig;
    PtySession::Kind kind;
    const char* typed;  // what is typed instead of sending the signal
};

void PrintTo(const EndingSignal& p, std::ostream* os) {
    *os << "signal " << p.sig << (p.kind == PtySession::Kind::kitty ? " kitty" : " legacy")
        << (p.typed != nullptr ? " typed" : "");
}

class TerminalRestoredOnSignal : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(TerminalRestoredOnSignal, ModesKeyboardFlagsAndColoursPutBackThenEndedByTheSignal) {
    const EndingSignal& p = GetParam();
    PtySession s(probe("keys", p.kind));
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_queries() == 1 && (s.terminal_modes().c_lflag & ICANON) == 0; }));
    ASSERT_TRUE(s.wait_for([&] { return p.kind == PtySession::Kind::legacy || !s.keyboard_flags().empty(); }));
    std::size_t before = s.output().size();
    if (p.typed != nullptr)
        s.type(p.typed);
    else
        s.signal(p.sig);
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
    EXPECT_EQ(WTERMSIG(*status), p.sig);
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());
    std::string sent = s.output().substr(before);
    EXPECT_NE(sent.find("\x1b[m"), std::string::npos) << "colours not reset";
    if (p.kind == PtySession::Kind::kitty) {
        EXPECT_NE(sent.find("\x1b[<u"), std::string::npos);
    }
}

std::vector<EndingSignal> ending_signals() {
    using Kind = PtySession::Kind;
    std::vector<EndingSignal> v = {
        {SIGINT, Kind::legacy, "\x03"},
        {SIGINT, Kind::kitty, "\x1b[99;5u"},
        {SIGQUIT, Kind::kitty, "\x1b[92;5u"},
    };
    // Every signal whose default action ends a process, the processor faults
    // apart (the probe translates none of them) and SIGPIPE, which the
    // standard handles ignore.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGABRT, SIGXCPU, SIGXFSZ,
                    SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX})
        v.push_back({sig, Kind::kitty, nullptr});
    for (int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGALRM})
        v.push_back({sig, Kind::legacy, nullptr});
    return v;
}

std::string ending_signal_name(const ::testing::TestParamInfo<EndingSignal>& info) {
    const EndingSignal& p = info.param;
    std::string name = "signal" + std::to_string(p.sig);
    if (const char* abbrev = sigabbrev_np(p.sig)) name = abbrev;
    name += p.kind == PtySession::Kind::kitty ? "_kitty" : "_legacy";
    if (p.typed != nullptr) name += "_typed";
    return name;
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalRestoredOnSignal, ::testing::ValuesIn(ending_signals()),
                         ending_signal_name);

// A burst of output is held a moment for the terminal: it still shows all of
// it while the program goes on without another console operation, and when
// a signal ends the program right after it.
TEST(ConsoleLayer, BurstOfOutputIsShownWithoutAnotherConsoleOperation) {
    PtySession::Options o = probe("burst");
    o.rows = 10;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for([&] { return reported(s, "written"); })) << s.reports();
    EXPECT_TRUE(s.wait_for_row(9, "last")) << s.row(9);
    EXPECT_EQ(s.row(8), "line 60");
    EXPECT_EQ(s.cursor().col, 4);
    s.signal(SIGTERM);
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

TEST(ConsoleLayer, BurstOfOutputReachesTheTerminalBeforeASignalEndsTheProgram) {
    PtySession::Options o = probe("burst-term");
    o.rows = 10;
    PtySession s(o);
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
    // The cursor stood after "last" on the bottom row: the way out ended
    // that row, and the terminal scrolled for it.
    EXPECT_EQ(s.row(7), "line 60");
    EXPECT_EQ(s.row(8), "last");
    EXPECT_EQ(s.row(9), "");
    EXPECT_EQ(s.cursor().row, 9);
    EXPECT_EQ(s.cursor().col, 0);
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

// Characters written one by one while the hold's timer fires among them:
// the last one reaches the terminal with no console operation after it.
TEST(ConsoleLayer, OutputHeldByteByByteIsShownWithoutAnotherConsoleOperation) {
    PtySession s(probe("drip"));
    ASSERT_TRUE(s.wait_for([&] { return reported(s, "written"); }, 20000)) << s.reports();
    // 3000 characters on 80 columns end at column 39 of row 24 (the screen
    // scrolled by 13 rows).
    EXPECT_TRUE(s.wait_for([&] { return s.glyph(39, 24) == U'!'; })) << s.row(24);
    s.signal(SIGTERM);
    ASSERT_TRUE(s.wait_exit());
}

// Written after a line was read, with the Enter's release still queued: on
// the terminal within the hold, and there still when a signal ends the
// program at once.
class OutputAfterALine : public ::testing::TestWithParam<bool> {};

TEST_P(OutputAfterALine, ReachesTheTerminalWhileTheProgramWorks) {
    const bool terminate_at_once = GetParam();
    PtySession s(probe("line"));
    // Typed once the terminal is the console's, so that nothing echoes it.
    ASSERT_TRUE(s.wait_for([&] { return (s.terminal_modes().c_lflag & ICANON) == 0; }));
    s.type("ab\r");
    ASSERT_TRUE(s.wait_for([&] { return reported(s, "written"); })) << s.reports();
    if (!terminate_at_once) {
        EXPECT_TRUE(s.wait_for_row(0, "hello")) << s.row(0);
    }
    s.signal(SIGTERM);
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
    EXPECT_EQ(s.row(0), "hello");
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

INSTANTIATE_TEST_SUITE_P(Ends, OutputAfterALine, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "terminated_at_once" : "left_to_work"; });

TEST(ConsoleLayer, DeclinedFaultEndsByItsSignalWithTheModesPutBack) {
    PtySession::Options o = probe("fault", PtySession::Kind::kitty);
    o.sent_after_pop = "\x1b[120;1:3u";  // the release of the key, late
    PtySession s(o);
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    s.type("\x1b[120;1;120u");
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGSEGV);
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());
    EXPECT_EQ(s.unread_input(), "");
}

// A signal that only other processes send, sent while the program works
// with no wait to see it: the way out, a normal end or a declined fault,
// ends the program by it with the terminal put back; one the program was
// started with ignored is dropped.
struct PendingOnTheWayOut {
    const char* name;
    const char* mode;
    int sig;
    bool ignored;
};

void PrintTo(const PendingOnTheWayOut& c, std::ostream* os) { *os << c.name; }

class SignalPendingOnTheWayOut : public ::testing::TestWithParam<PendingOnTheWayOut> {};

TEST_P(SignalPendingOnTheWayOut, EndsTheProgramByItWithTheTerminalPutBack) {
    const PendingOnTheWayOut& c = GetParam();
    PtySession::Options o = probe(c.mode, PtySession::Kind::kitty);
    o.argv.push_back(std::to_string(c.sig));
    if (c.ignored) o.ignored_signals = {c.sig};
    PtySession s(o);
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    s.type("\x1b[120;1;120u");
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(reported(s, "signalled")) << s.reports();
    if (c.ignored) {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    } else {
        ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
        EXPECT_EQ(WTERMSIG(*status), c.sig);
    }
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, SignalPendingOnTheWayOut,
    ::testing::Values(PendingOnTheWayOut{"exit_realtime", "signalled-exit", SIGRTMIN + 5, false},
                      PendingOnTheWayOut{"exit_last_realtime", "signalled-exit", SIGRTMAX, false},
                      PendingOnTheWayOut{"exit_usr1", "signalled-exit", SIGUSR1, false},
                      PendingOnTheWayOut{"exit_ignored", "signalled-exit", SIGRTMIN + 5, true},
                      PendingOnTheWayOut{"fault_realtime", "signalled-fault", SIGRTMIN + 5, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleLayer, StopRestoresAndContinueReentersTheConsoleMode) {
    PtySession s(probe("keys", PtySession::Kind::kitty));
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    s.signal(SIGTSTP);
    ASSERT_TRUE(s.wait_for([&] { return s.program_stopped(); }));
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.wait_for([&] { return s.keyboard_flags().empty(); }));
    s.signal(SIGCONT);
    EXPECT_TRUE(s.wait_for([&] { return (s.terminal_modes().c_lflag & (ICANON | ECHO)) == 0; }));
    EXPECT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    quit_with_the_terminal_as_found(s);
}

// SIGSTOP from elsewhere (no handler sees it), the shell takes the terminal
// and puts its own modes back, SIGCONT with the shell still in front.
TEST(ConsoleLayer, StoppedAndContinuedInTheBackgroundTouchesNothingUntilInTheForeground) {
    PtySession s(probe("keys", PtySession::Kind::kitty));
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    s.signal(SIGSTOP);
    ASSERT_TRUE(s.wait_for([&] { return s.stops().size() == 1; }));
    ASSERT_TRUE(s.shell_takes_terminal());
    s.shell_restores_modes();
    std::size_t before = s.output().size();
    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_for([&] { return s.stops().size() == 2; }));
    EXPECT_TRUE(is_background_terminal_stop(s.stops()[1])) << s.stops()[1];
    EXPECT_EQ(s.output().substr(before), "");
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");

    ASSERT_TRUE(s.job_takes_terminal());
    s.signal(SIGCONT);
    EXPECT_TRUE(s.wait_for([&] { return (s.terminal_modes().c_lflag & (ICANON | ECHO)) == 0; }));
    // The flags it pushed were never popped: not pushed twice.
    EXPECT_EQ(s.keyboard_flags().size(), 1u);
    quit_with_the_terminal_as_found(s);
    EXPECT_EQ(lines(s.reports()), std::vector<std::string>{"press vk=51 scan=16 ch=0071 state=000"});
}

TEST(ConsoleLayer, StartedInTheBackgroundWaitsForTheForegroundBeforeTouchingTheTerminal) {
    PtySession::Options o = probe("keys", PtySession::Kind::kitty);
    o.start_in_background = true;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for([&] { return s.stops().size() == 1; }));
    EXPECT_EQ(s.stops()[0], SIGTTOU);
    EXPECT_EQ(s.output(), "");
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");

    ASSERT_TRUE(s.job_takes_terminal());
    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    EXPECT_EQ(s.keyboard_queries(), 1);
    quit_with_the_terminal_as_found(s);
}

// A program that cannot be stopped by SIGTTOU (started with it ignored) must
// still leave the terminal alone in the background, and wait for the
// foreground rather than spin.
TEST(ConsoleLayer, InTheBackgroundWithSigttouIgnoredWaitsWithoutTouchingTheTerminal) {
    PtySession::Options o = probe("keys", PtySession::Kind::kitty);
    o.ignored_signals = {SIGTTOU};
    PtySession s(o);
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    s.signal(SIGTSTP);
    ASSERT_TRUE(s.wait_for([&] { return s.stops().size() == 1; }));
    ASSERT_TRUE(s.shell_takes_terminal());
    std::size_t before = s.output().size();
    s.signal(SIGCONT);
    s.wait_for([] { return false; }, 300);  // a few of its rounds in the background
    EXPECT_EQ(s.stops().size(), 1u);
    EXPECT_EQ(s.output().substr(before), "");
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());

    ASSERT_TRUE(s.job_takes_terminal());
    EXPECT_TRUE(s.wait_for([&] { return (s.terminal_modes().c_lflag & (ICANON | ECHO)) == 0; }));
    EXPECT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    quit_with_the_terminal_as_found(s);
}

// Started as a background job that inherited SIGTTOU ignored: nothing stops
// it, yet it writes nothing and leaves the modes alone until it is in the
// foreground, and then starts as usual.
TEST(ConsoleLayer, StartedInTheBackgroundWithSigttouIgnoredWaitsWithoutTouchingTheTerminal) {
    PtySession::Options o = probe("keys", PtySession::Kind::kitty);
    o.start_in_background = true;
    o.ignored_signals = {SIGTTOU};
    PtySession s(o);
    s.wait_for([] { return false; }, 300);  // a few of its rounds in the background
    EXPECT_TRUE(s.stops().empty());
    EXPECT_EQ(s.output(), "");
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");

    ASSERT_TRUE(s.job_takes_terminal());
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    EXPECT_EQ(s.terminal_modes().c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(s.keyboard_queries(), 1);
    quit_with_the_terminal_as_found(s);
}

// A pipe is no console input: the key event calls refuse it, and the console
// text read takes its bytes as UTF-8, a byte that is none as U+FFFD, also
// where a sequence is cut off by the end.
TEST(ConsoleLayer, PipedInputIsNoConsoleAndReadsAsUtf8) {
    PtySession::Options o = probe("text");
    o.piped_input = std::string("a\x80\x81" "5\xef\xbc\x95\n\xe2\x82");
    PtySession s(o);
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    std::vector<std::string> want = {"no console input", "no console mode", "0061", "FFFD", "FFFD", "0035", "FF15", "000A", "FFFD", "FFFD", "end"};
    EXPECT_EQ(lines(s.reports()), want);
}

// A terminal without cursor addressing gets no screen: the screen queries
// fail, and the terminal receives neither queries nor escape sequences, not
// even on the way out. Its modes stay as they are: no key events, but lines
// read in its own line mode, as it edited them (the typed Backspace is the
// terminal's), ending in a line feed or a carriage return.
TEST(ConsoleLayer, DumbTerminalGetsNoScreenAndNoEscapeSequences) {
    PtySession::Options o = probe("screen");
    o.term = "dumb";
    PtySession s(o);
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(reported(s, "info 0 size 0 0 cursor 0 0 attr 0 window 0 0 0 0")) << s.reports();
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << s.output();
    EXPECT_EQ(s.keyboard_queries(), 0);

    PtySession::Options t = probe("text");
    t.term = "dumb";
    PtySession lines_read(t);
    ASSERT_TRUE(lines_read.wait_for([&] { return lines_read.reports().find("mode") != std::string::npos; }));
    EXPECT_EQ(modes_difference(lines_read.initial_modes(), lines_read.terminal_modes()), "");
    lines_read.type("a\x7f" "5\n" "6\r");
    lines_read.type("\x04");  // the terminal's end of input, at a line's start
    auto ended = lines_read.wait_exit();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(*ended));
    std::vector<std::string> want = {"no console input", "mode 7", "0035", "000A", "0036", "000A", "end"};
    EXPECT_EQ(lines(lines_read.reports()), want);
    EXPECT_EQ(lines_read.row(0), "5");  // the terminal's own echo
    EXPECT_EQ(lines_read.row(1), "6");
    EXPECT_EQ(lines_read.output().find('\x1b'), std::string::npos) << lines_read.output();
    EXPECT_EQ(modes_difference(lines_read.initial_modes(), lines_read.terminal_modes()), "");

    // Its lines in the locale's character set: é as one byte in ISO 8859-1.
    t.environment = {{"LANG", "en_US.ISO-8859-1"}, {"LOCPATH", "/nonexistent"}};
    t.utf8 = false;
    PtySession latin1(t);
    ASSERT_TRUE(latin1.wait_for([&] { return latin1.reports().find("mode") != std::string::npos; }));
    latin1.type("\xE9\n\x04");
    ASSERT_TRUE(latin1.wait_exit());
    std::vector<std::string> latin1_want = {"no console input", "mode 7", "00E9", "000A", "end"};
    EXPECT_EQ(lines(latin1.reports()), latin1_want);
}

TEST(ConsoleLayer, OutputNotATerminalMakesTheScreenQueriesFail) {
    PtySession::Options o = probe("screen");
    o.output_to_pipe = true;
    PtySession s(o);
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(reported(s, "info 0 size 0 0 cursor 0 0 attr 0 window 0 0 0 0")) << s.reports();
    EXPECT_EQ(s.piped_output(), "start");
}

}  // namespace
