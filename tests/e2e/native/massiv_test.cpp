// The real build/native/massiv in a pseudo-terminal: the example dialogue row
// by row, scrolling in a short terminal, the line editor's keys, Alt+keypad
// entry in kitty mode, stored control characters, run-time error 106, the
// terminal's modes after every way out, standard input from a pipe, standard
// output to a pipe with the keys typed at the terminal, and a terminal
// without cursor addressing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "program_under_test.h"
#include "pty_session.h"

namespace {

const std::string& massiv_path = program_under_test();

using Kind = PtySession::Kind;

PtySession::Options massiv(Kind kind = Kind::legacy, int rows = 25) {
    PtySession::Options o;
    o.argv = {massiv_path};
    o.kind = kind;
    o.rows = rows;
    return o;
}

const char* const inputs[10] = {"5", "-3", "12", "0", "7", "100", "-32768", "32767", "8", "1"};
const char* const listing = "5 -3 12 0 7 100 -32768 32767 8 1";
const char* const reversed = "1 8 32767 -32768 100 7 0 12 -3 5";

std::string prompt(int k) { return "Vvedi " + std::to_string(k) + " element :>"; }

std::string keys(Kind kind, const std::string& text) { return kind == Kind::kitty ? kitty_keys(text) : text; }

// The program ended by the signal, or where none is given with the exit code.
::testing::AssertionResult ended_as(std::optional<int> status, int signal, int exit_code) {
    if (!status) return ::testing::AssertionFailure() << "it did not end";
    if (signal != 0 ? WIFSIGNALED(*status) && WTERMSIG(*status) == signal
                    : WIFEXITED(*status) && WEXITSTATUS(*status) == exit_code)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wait status " << *status;
}

// Waits for the prompt at the row and for the cursor right after it.
::testing::AssertionResult at_prompt(PtySession& s, int row, int k) {
    std::string p = prompt(k);
    bool ok = s.wait_for([&] {
        return s.row(row) == p && s.cursor().row == row && s.cursor().col == static_cast<int>(p.size());
    });
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << row << " is '" << s.row(row) << "', cursor "
                                         << s.cursor().row << "," << s.cursor().col;
}

void expect_final_screen(PtySession& s, int top) {
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(s.row(top + k - 1), prompt(k) + inputs[k - 1]) << "row " << top + k;
    EXPECT_EQ(s.row(top + 10), "Ishodniy massiv:");
    EXPECT_EQ(s.row(top + 11), listing);
    EXPECT_EQ(s.row(top + 13), reversed);
    EXPECT_EQ(s.row(top + 12), "Konechiy massiv:");
    EXPECT_EQ(s.row(top + 14), "");
}

class ExampleDialogue : public ::testing::TestWithParam<Kind> {};

TEST_P(ExampleDialogue, RowByRowThenAKeyEndsIt) {
    PtySession::Options o = massiv(GetParam());
    o.prelude = "$ make run\r\n";  // the dialogue clears the window first
    PtySession s(o);
    for (int k = 1; k <= 10; ++k) {
        ASSERT_TRUE(at_prompt(s, k - 1, k));
        s.type(keys(GetParam(), std::string(inputs[k - 1]) + "\r"));
    }
    ASSERT_TRUE(s.wait_for([&] { return s.row(13) == reversed && s.cursor().row == 14; }));
    expect_final_screen(s, 0);
    EXPECT_EQ(s.cursor().col, 0);
    // Each value is followed by one blank: nothing stands after the last one.
    EXPECT_EQ(s.glyph(static_cast<int>(std::string(listing).size()), 11), U' ');
    s.type(keys(GetParam(), "x"));
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    expect_final_screen(s, 0);  // the dialogue stays on the terminal
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());
    EXPECT_EQ(s.output().find("\x1b[?1049"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ExampleDialogue, ::testing::Values(Kind::legacy, Kind::kitty),
                         [](const auto& info) { return info.param == Kind::kitty ? "kitty" : "legacy"; });

TEST(Massiv, DialogueScrollsInATenRowTerminal) {
    PtySession s(massiv(Kind::legacy, 10));
    for (int k = 1; k <= 10; ++k) {
        ASSERT_TRUE(at_prompt(s, k - 1 > 9 ? 9 : k - 1, k));
        s.type(std::string(inputs[k - 1]) + "\r");
    }
    ASSERT_TRUE(s.wait_for([&] { return s.row(8) == reversed && s.cursor().row == 9; }));
    for (int k = 6; k <= 10; ++k) EXPECT_EQ(s.row(k - 6), prompt(k) + inputs[k - 1]);
    EXPECT_EQ(s.row(5), "Ishodniy massiv:");
    EXPECT_EQ(s.row(6), listing);
    EXPECT_EQ(s.row(7), "Konechiy massiv:");
    EXPECT_EQ(s.row(9), "");
    // Scrolled by the terminal, never drawn again.
    std::size_t prompts = 0;
    for (std::size_t at = 0; (at = s.output().find("Vvedi", at)) != std::string::npos; ++at) ++prompts;
    EXPECT_EQ(prompts, 10u);
    s.type("x");
    ASSERT_TRUE(s.wait_exit());
}

TEST(Massiv, LineEditorKeys) {
    PtySession s(massiv());
    ASSERT_TRUE(at_prompt(s, 0, 1));
    s.type("123\x1b[H" "9\r");  // Home, then 9 overwrites the first digit
    ASSERT_TRUE(at_prompt(s, 1, 2));
    EXPECT_EQ(s.row(0), prompt(1) + "923");
    s.type("12\x1b[D\x7f\r");  // Left, then Backspace off the end does nothing
    ASSERT_TRUE(at_prompt(s, 2, 3));
    EXPECT_EQ(s.row(1), prompt(2) + "12");
    s.type("77\x1b[D\x1b[D");
    ASSERT_TRUE(s.wait_for([&] { return s.row(2) == prompt(3) + "77" && s.cursor().col == 18; }));
    s.type("\x1b");  // Esc erases the line
    ASSERT_TRUE(s.wait_for([&] { return s.row(2) == prompt(3) && s.cursor().col == 18; }));
    s.type("5\r");
    ASSERT_TRUE(at_prompt(s, 3, 4));
    s.type("\r");  // an empty line: the editor goes on on the next row
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().row == 4 && s.cursor().col == 0; }));
    s.type("4\r");
    ASSERT_TRUE(at_prompt(s, 5, 5));
    EXPECT_EQ(s.row(3), prompt(4));
    EXPECT_EQ(s.row(4), "4");
    s.type("88\x7f\r");  // Backspace at the end erases
    ASSERT_TRUE(at_prompt(s, 6, 6));
    EXPECT_EQ(s.row(5), prompt(5) + "8");
    for (int k = 6; k <= 10; ++k) {
        s.type("1\r");
        if (k < 10) {
            ASSERT_TRUE(at_prompt(s, k + 1, k + 1));
        }
    }
    ASSERT_TRUE(s.wait_for([&] { return s.row(12) == "923 12 5 4 8 1 1 1 1 1"; })) << s.row(12);
    s.type("x");
    ASSERT_TRUE(s.wait_exit());
}

TEST(Massiv, AltKeypadEntryInKittyMode) {
    PtySession s(massiv(Kind::kitty));
    ASSERT_TRUE(at_prompt(s, 0, 1));
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    // Alt held, keypad 5 and 3, Alt released: character 53, the digit 5.
    s.type("\x1b[57443;131u\x1b[57404;131u\x1b[57404;131:3u\x1b[57402;131u\x1b[57402;131:3u\x1b[57443;129:3u");
    ASSERT_TRUE(s.wait_for([&] { return s.row(0) == prompt(1) + "5"; })) << s.row(0);
    // Alt with keypad 1 and 3 types 13, which ends the line like Enter.
    s.type("\x1b[57443;131u\x1b[57400;131u\x1b[57400;131:3u\x1b[57402;131u\x1b[57402;131:3u\x1b[57443;129:3u");
    ASSERT_TRUE(at_prompt(s, 1, 2));
    s.signal(SIGTERM);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_TRUE(s.keyboard_flags().empty());
}

// Alt with a letter outside ASCII: ESC and the letter's UTF-8 from a legacy
// terminal, CSI 246;3u between Alt's press and release from a kitty one. It
// types the letter, and the keys after it are read as typed.
TEST(Massiv, AltWithALetterOutsideAsciiTypesTheLetter) {
    for (Kind kind : {Kind::legacy, Kind::kitty}) {
        SCOPED_TRACE(kind == Kind::kitty ? "kitty" : "legacy");
        PtySession s(massiv(kind));
        ASSERT_TRUE(at_prompt(s, 0, 1));
        if (kind == Kind::kitty) {
            ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
        }
        s.type(kind == Kind::kitty ? "\x1b[57443;3u\x1b[246;3u\x1b[246;3:3u\x1b[57443;1:3u" : "\x1b\xc3\xb6");
        s.type(keys(kind, "5K"));
        ASSERT_TRUE(s.wait_for_row(0, prompt(1) + "\xc3\xb6" "5K")) << s.row(0);
        std::string backspace = kind == Kind::kitty ? "\x1b[127u\x1b[127;1:3u" : "\x7f";
        s.type(backspace + backspace + backspace + keys(kind, "12\r"));
        ASSERT_TRUE(at_prompt(s, 1, 2));
        EXPECT_EQ(s.row(0), prompt(1) + "12");
        s.signal(SIGTERM);
        ASSERT_TRUE(s.wait_exit());
    }
}

TEST(Massiv, TypedControlCharactersAreGlyphsNeverSentRaw) {
    PtySession s(massiv());
    ASSERT_TRUE(at_prompt(s, 0, 1));
    // Ctrl+A, Ctrl+B, Ctrl+G go into the line; the bell's echo shows nothing.
    s.type("7\x01\x02\x07");
    ASSERT_TRUE(s.wait_for([&] { return s.row(0) == prompt(1) + "7\u263A\u263B"; })) << s.row(0);
    for (char raw : {'\x01', '\x02', '\x07'}) EXPECT_EQ(s.output().find(raw), std::string::npos) << int(raw);
    s.type("\r");
    ASSERT_TRUE(at_prompt(s, 1, 2));
    s.signal(SIGTERM);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

TEST(Massiv, Error106ReportAtTheConsoleCursorAndModesRestored) {
    PtySession s(massiv());
    ASSERT_TRUE(at_prompt(s, 0, 1));
    s.type("abc\r");
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 106);
    EXPECT_EQ(s.row(0), prompt(1) + "abc");
    EXPECT_EQ(s.row(1).rfind("Runtime error 106 at $", 0), 0u) << s.row(1);
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

// Where /proc is not mounted (a container, a chroot) the program still
// finds its own file for the report's lines, and writes to its terminal
// through the descriptor it was given.
TEST(Massiv, Error106ReportWithoutProcNamesTheSameLines) {
    if (std::system("unshare -m --propagation private sh -c 'umount -l /proc' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespace of its own here";
    std::vector<std::string> report[2];
    for (bool proc : {true, false}) {
        PtySession::Options o = massiv();
        if (!proc)
            o.argv = {"/bin/sh", "-c",
                      "exec unshare -m --propagation private sh -c 'umount -l /proc && exec \"$0\"' \"$0\"",
                      massiv_path};
        PtySession s(o);
        ASSERT_TRUE(at_prompt(s, 0, 1));
        s.type("abc\r");
        auto status = s.wait_exit();
        ASSERT_TRUE(ended_as(status, 0, 106));
        EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
        for (int row = 1; row <= 3; ++row) report[proc ? 0 : 1].push_back(s.row(row));
    }
    EXPECT_NE(report[0][1].find("main,  line "), std::string::npos) << report[0][1];
    EXPECT_EQ(report[1], report[0]);
}

class EndedBySignal : public ::testing::TestWithParam<int> {};

TEST_P(EndedBySignal, ModesRestored) {
    PtySession s(massiv(Kind::kitty));
    ASSERT_TRUE(at_prompt(s, 0, 1));
    s.type(kitty_keys("12"));
    ASSERT_TRUE(s.wait_for([&] { return s.row(0) == prompt(1) + "12"; }));
    s.signal(GetParam());
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), GetParam());
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());
    EXPECT_EQ(s.row(0), prompt(1) + "12");
}

// The run-time translates the processor faults into its reports; every other
// signal whose default action ends a process (but SIGPIPE, ignored for the
// standard handles) ends it.
INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                           SIGABRT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
                                           SIGSTKFLT, SIGRTMIN, SIGRTMIN + 1, SIGRTMIN + 2, SIGRTMAX),
                         [](const auto& info) {
                             const char* abbrev = sigabbrev_np(info.param);
                             return abbrev ? std::string(abbrev) : "signal" + std::to_string(info.param);
                         });

// Signals the program was started with ignored stay ignored, and those it
// was started with blocked stay blocked, also those it takes at its waits:
// the dialogue goes on.
TEST(Massiv, IgnoredAndBlockedSignalsAtAPromptChangeNothing) {
    PtySession::Options o = massiv();
    o.ignored_signals = {SIGUSR1, SIGRTMIN + 2, SIGRTMAX};
    o.blocked_signals = {SIGUSR2, SIGRTMIN + 3, SIGHUP};
    PtySession s(o);
    ASSERT_TRUE(at_prompt(s, 0, 1));
    for (int sig : o.ignored_signals) s.signal(sig);
    for (int sig : o.blocked_signals) s.signal(sig);
    s.type("5\r");
    ASSERT_TRUE(at_prompt(s, 1, 2));
    s.signal(SIGTERM);
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status;
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

// Input from a pipe that brings nothing yet: a signal still ends the program
// as it waits, with the terminal it shows the dialogue on put back.
class WaitingForPipedInput : public ::testing::TestWithParam<int> {};

TEST_P(WaitingForPipedInput, EndedBySignal) {
    PtySession::Options o = massiv();
    o.piped_input = "";
    o.piped_input_stays_open = true;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for_row(0, prompt(1)));
    s.signal(GetParam());
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam()) << *status;
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, WaitingForPipedInput, ::testing::Values(SIGTERM, SIGUSR2, SIGRTMIN + 2),
                         [](const auto& info) { return "signal" + std::to_string(info.param); });

// A kitty terminal that reports the release of the key that ended the
// program only after the program popped its keyboard flags (a busy machine):
// the release must not reach the shell as typed text, however the program ends.
struct LateRelease {
    const char* name;
    bool whole_dialogue;      // the ten values typed first
    const char* last_press;   // the key that ends the program, its press only
    int sig;                  // or the signal that ends it
    const char* release;      // sent after the pop
    int exit_code;            // or the signal it ends by
    int end_signal;
};

void PrintTo(const LateRelease& c, std::ostream* os) { *os << c.name; }

class LateReleaseOnTheWayOut : public ::testing::TestWithParam<LateRelease> {};

TEST_P(LateReleaseOnTheWayOut, IsReadAndDroppedBeforeTheModesGoBack) {
    const LateRelease& c = GetParam();
    PtySession::Options o = massiv(Kind::kitty);
    o.sent_after_pop = c.release;
    PtySession s(o);
    ASSERT_TRUE(at_prompt(s, 0, 1));
    int last_prompt = 1;
    if (c.whole_dialogue) {
        for (int k = 1; k <= 10; ++k) {
            ASSERT_TRUE(at_prompt(s, k - 1, k));
            s.type(kitty_keys(std::string(inputs[k - 1]) + "\r"));
        }
        ASSERT_TRUE(s.wait_for([&] { return s.row(13) == reversed; }));
    } else {
        s.type(kitty_keys("abc"));
        ASSERT_TRUE(s.wait_for([&] { return s.row(0) == prompt(last_prompt) + "abc"; }));
    }
    std::size_t before = s.output().size();
    if (c.sig != 0)
        s.signal(c.sig);
    else
        s.type(c.last_press);
    ASSERT_TRUE(ended_as(s.wait_exit(), c.end_signal, c.exit_code));
    EXPECT_EQ(s.unread_input(), "");
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());
    // The flags popped first, then the terminal asked for an answer that
    // comes after everything it still sends.
    std::string sent = s.output().substr(before);
    std::size_t pop = sent.find("\x1b[<u");
    ASSERT_NE(pop, std::string::npos);
    EXPECT_NE(sent.find("\x1b[c", pop), std::string::npos);
    for (int y = 0; y < 25; ++y) EXPECT_EQ(s.row(y).find("1:3u"), std::string::npos) << s.row(y);
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, LateReleaseOnTheWayOut,
    ::testing::Values(LateRelease{"end", true, "\x1b[120;1;120u", 0, "\x1b[120;1:3u", 0, 0},
                      LateRelease{"error106", false, "\x1b[13u", 0, "\x1b[13;1:3u", 106, 0},
                      LateRelease{"interrupt", false, "\x1b[99;5u", 0, "\x1b[99;5:3u", 0, SIGINT},
                      LateRelease{"terminated", false, nullptr, SIGTERM, "\x1b[99;1:3u", 0, SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

// The way out leaves the shell a row of its own: where the program ends with
// the cursor inside a row (Ctrl+C at a prompt), it ends that row; where the
// cursor stands at a row's start, nothing is added (no blank row).
struct RowAtTheEnd {
    const char* name;
    Kind kind;
    bool whole_dialogue;  // the ten values typed first: the cursor at a row's start
    const char* end_keys;  // typed to end the program
    int sig;               // or the signal sent
    int end_signal;        // the signal it ends by, 0: it exits
};

void PrintTo(const RowAtTheEnd& c, std::ostream* os) { *os << c.name; }

class RowAtTheEndOfTheProgram : public ::testing::TestWithParam<RowAtTheEnd> {};

TEST_P(RowAtTheEndOfTheProgram, IsEndedForTheShellOnlyWhereTheCursorIsInsideIt) {
    const RowAtTheEnd& c = GetParam();
    PtySession s(massiv(c.kind));
    int row = 0;
    std::string text = prompt(1) + "12";
    if (c.whole_dialogue) {
        for (int k = 1; k <= 10; ++k) {
            ASSERT_TRUE(at_prompt(s, k - 1, k));
            s.type(keys(c.kind, std::string(inputs[k - 1]) + "\r"));
        }
        ASSERT_TRUE(s.wait_for([&] { return s.row(13) == reversed && s.cursor().row == 14; }));
        row = 13;
        text = reversed;
    } else {
        ASSERT_TRUE(at_prompt(s, 0, 1));
        s.type(keys(c.kind, "12"));
        ASSERT_TRUE(s.wait_for([&] { return s.row(0) == text && s.cursor().col == static_cast<int>(text.size()); }));
    }
    if (c.sig != 0)
        s.signal(c.sig);
    else
        s.type(c.end_keys);
    ASSERT_TRUE(ended_as(s.wait_exit(), c.end_signal, 0));
    EXPECT_EQ(s.row(row), text);
    EXPECT_EQ(s.row(row + 1), "");
    EXPECT_EQ(s.cursor().row, row + 1);
    EXPECT_EQ(s.cursor().col, 0);
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, RowAtTheEndOfTheProgram,
    ::testing::Values(
        // Ctrl+C as the terminal's interrupt key, and as a kitty key event.
        RowAtTheEnd{"ctrl_c_at_a_prompt", Kind::legacy, false, "\x03", 0, SIGINT},
        RowAtTheEnd{"ctrl_c_at_a_prompt_kitty", Kind::kitty, false, "\x1b[99;5u", 0, SIGINT},
        RowAtTheEnd{"sigterm_at_a_prompt", Kind::legacy, false, nullptr, SIGTERM, SIGTERM},
        RowAtTheEnd{"sighup_at_a_prompt", Kind::legacy, false, nullptr, SIGHUP, SIGHUP},
        RowAtTheEnd{"ctrl_c_at_the_final_wait", Kind::legacy, true, "\x03", 0, SIGINT},
        RowAtTheEnd{"final_key", Kind::legacy, true, "x", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl+Z at a prompt: the program stops for the first time and the shell
// takes the terminal.
bool suspended_by_ctrl_z(PtySession& s) {
    s.type("\x1b[122;5u");
    return s.wait_for([&] { return s.stops().size() == 1; }) && s.shell_takes_terminal();
}

// Ctrl+Z, then bg, then fg, as a user of a shell does it.
TEST(Massiv, SuspendedThenInTheBackgroundLeavesTheTerminalToTheShellUntilBroughtBack) {
    PtySession s(massiv(Kind::kitty));
    ASSERT_TRUE(at_prompt(s, 0, 1));
    s.type(kitty_keys("12"));
    ASSERT_TRUE(s.wait_for([&] { return s.row(0) == prompt(1) + "12"; }));
    s.type("\x1b[122;5u");  // Ctrl+Z
    ASSERT_TRUE(s.wait_for([&] { return s.stops().size() == 1; }));
    EXPECT_EQ(s.stops()[0], SIGTSTP);
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());

    ASSERT_TRUE(s.shell_takes_terminal());
    s.shell_prints("\r\n[1]+  Stopped                 massiv\r\n$ bg\r\n[1]+ massiv &\r\n$ ");
    std::size_t before = s.output().size();
    s.signal(SIGCONT);
    // Waiting for a key it wants its terminal: stopped as a background job
    // that touches its terminal is, without having touched it.
    ASSERT_TRUE(s.wait_for([&] { return s.stops().size() == 2; }));
    EXPECT_TRUE(is_background_terminal_stop(s.stops()[1])) << s.stops()[1];
    EXPECT_EQ(s.output().substr(before), "");
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());
    EXPECT_EQ(s.row(3), "[1]+ massiv &");

    ASSERT_TRUE(s.job_takes_terminal());
    s.signal(SIGCONT);
    // Drawn anew over the shell's lines, the cursor where it was.
    ASSERT_TRUE(s.wait_for([&] {
        return s.row(0) == prompt(1) + "12" && s.row(1).empty() && s.row(3).empty() && s.cursor().row == 0 &&
               s.cursor().col == static_cast<int>(prompt(1).size()) + 2;
    })) << s.row(1) << "|" << s.row(3);
    EXPECT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    EXPECT_EQ(s.terminal_modes().c_lflag & (ICANON | ECHO), 0u);
    s.type(kitty_keys("\r"));
    ASSERT_TRUE(at_prompt(s, 1, 2));
    s.signal(SIGTERM);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());
}

// Ctrl+Z, fg, and Ctrl+Z again: the second stop gives the terminal back as
// the first one did.
TEST(Massiv, SuspendedAgainAfterFgGivesTheTerminalBackAgain) {
    PtySession s(massiv(Kind::kitty));
    ASSERT_TRUE(at_prompt(s, 0, 1));
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    ASSERT_TRUE(suspended_by_ctrl_z(s));
    s.shell_prints("\r\n[1]+  Stopped                 massiv\r\n$ fg\r\nmassiv\r\n");
    ASSERT_TRUE(s.job_takes_terminal());
    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_for([&] {
        return s.keyboard_flags().size() == 1 && (s.terminal_modes().c_lflag & (ICANON | ECHO)) == 0;
    }));
    s.type(kitty_keys("7"));
    ASSERT_TRUE(s.wait_for([&] { return s.row(0) == prompt(1) + "7"; })) << s.row(0);

    s.type("\x1b[122;5u");
    ASSERT_TRUE(s.wait_for([&] { return s.stops().size() == 2; }));
    EXPECT_EQ(s.stops()[1], SIGTSTP);
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());

    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    s.type(kitty_keys("\r"));
    ASSERT_TRUE(at_prompt(s, 1, 2));
    EXPECT_EQ(s.row(0), prompt(1) + "7");
    s.signal(SIGTERM);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

// A signal taken at the waits that comes while the program is stopped ends it
// once it is continued, also where it is continued in the background (bg),
// as a handler's signal would: it does not stop again first.
class DeferredSignalWhileStopped : public ::testing::TestWithParam<int> {};

TEST_P(DeferredSignalWhileStopped, EndsTheProgramWhenContinuedInTheBackground) {
    PtySession s(massiv(Kind::kitty));
    ASSERT_TRUE(at_prompt(s, 0, 1));
    ASSERT_TRUE(suspended_by_ctrl_z(s));
    s.signal(GetParam());
    s.signal(SIGCONT);
    EXPECT_TRUE(ended_as(s.wait_exit(), GetParam(), 0));
    EXPECT_EQ(s.stops().size(), 1u);
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());
}

// Brought back with fg: it ends before it takes the terminal again, leaving
// what the shell showed meanwhile.
TEST_P(DeferredSignalWhileStopped, EndsTheProgramBeforeItTakesTheTerminalBackWithFg) {
    PtySession s(massiv(Kind::kitty));
    ASSERT_TRUE(at_prompt(s, 0, 1));
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    ASSERT_TRUE(suspended_by_ctrl_z(s));
    s.shell_prints("\r\n[1]+  Stopped                 massiv\r\n$ fg\r\nmassiv\r\n");
    s.signal(GetParam());
    ASSERT_TRUE(s.job_takes_terminal());
    std::size_t before = s.output().size();
    s.signal(SIGCONT);
    EXPECT_TRUE(ended_as(s.wait_exit(), GetParam(), 0));
    EXPECT_EQ(s.output().substr(before), "");
    EXPECT_EQ(s.row(2), "$ fg");
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());
}

// Brought back with fg to a terminal whose output is stopped: the signal
// comes while the program waits to push its keyboard flags again, the
// console mode already set.
TEST_P(DeferredSignalWhileStopped, ComingWhileTheTerminalIsTakenBackPutsItBack) {
    PtySession s(massiv(Kind::kitty));
    ASSERT_TRUE(at_prompt(s, 0, 1));
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    s.type("\x1b[122;5u");  // Ctrl+Z
    ASSERT_TRUE(s.wait_for([&] { return s.stops().size() == 1; }));
    s.stop_output();
    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_for([&] { return (s.terminal_modes().c_lflag & ICANON) == 0; }));
    ASSERT_TRUE(s.wait_for([&] { return s.program_system_call() == SYS_poll; }));
    s.signal(GetParam());
    auto status = s.wait_exit();
    s.resume_output();
    EXPECT_TRUE(ended_as(status, GetParam(), 0));
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

TEST_P(DeferredSignalWhileStopped, EndsTheProgramStartedInTheBackgroundWhenContinued) {
    PtySession::Options o = massiv(Kind::kitty);
    o.start_in_background = true;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for([&] { return s.stops().size() == 1; }));
    s.signal(GetParam());
    s.signal(SIGCONT);
    EXPECT_TRUE(ended_as(s.wait_exit(), GetParam(), 0));
    EXPECT_EQ(s.stops().size(), 1u);
    EXPECT_EQ(s.output(), "");
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, DeferredSignalWhileStopped, ::testing::Values(SIGUSR1, SIGRTMIN + 5),
                         [](const auto& info) { return "signal" + std::to_string(info.param); });

// Typed before the program set its modes, Enter went through the terminal's
// line mode, which made it a line feed; typed later, a line feed is Ctrl+J.
TEST(Massiv, KeysTypedAheadOfTheStartAreTakenAsTyped) {
    PtySession::Options o = massiv();
    o.typed_ahead = "5\r-3\r";
    PtySession s(o);
    ASSERT_TRUE(at_prompt(s, 2, 3));
    EXPECT_EQ(s.row(0), prompt(1) + "5");
    EXPECT_EQ(s.row(1), prompt(2) + "-3");
    s.type("4\n");  // Ctrl+J: the line goes on one row down, in the same column
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().row == 3 && s.cursor().col == 19; }))
        << s.cursor().row << "," << s.cursor().col;
    EXPECT_EQ(s.row(2), prompt(3) + "4");
    s.signal(SIGTERM);
    ASSERT_TRUE(s.wait_exit());
}

// A terminal across a slow link: the dialogue clears the window first, so
// nothing waits for the answers; keys before them are legacy keys, after the
// keyboard flags' answer kitty's.
TEST(Massiv, FirstPromptBeforeTheTerminalAnswers) {
    PtySession::Options o = massiv(Kind::kitty);
    o.answers = PtySession::Answers::held;
    o.prelude = "$ make run\r\n";
    PtySession s(o);
    ASSERT_TRUE(at_prompt(s, 0, 1));
    EXPECT_NE(s.held_answers(), "");
    EXPECT_EQ(s.keyboard_queries(), 1);
    s.type("1");
    ASSERT_TRUE(s.wait_for([&] { return s.row(0) == prompt(1) + "1"; }));
    EXPECT_TRUE(s.keyboard_flags().empty());
    s.release_answers();
    ASSERT_TRUE(s.wait_for([&] { return s.keyboard_flags().size() == 1; }));
    s.type(kitty_keys("2\r"));
    ASSERT_TRUE(at_prompt(s, 1, 2));
    EXPECT_EQ(s.row(0), prompt(1) + "12");
    s.signal(SIGTERM);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.unread_input(), "");
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_TRUE(s.keyboard_flags().empty());
}

TEST(Massiv, TerminalThatNeverAnswers) {
    PtySession::Options o = massiv();
    o.answers = PtySession::Answers::never;
    PtySession s(o);
    ASSERT_TRUE(at_prompt(s, 0, 1));
    s.type("5\r");
    ASSERT_TRUE(at_prompt(s, 1, 2));
    s.type("abc\r");
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 106);
    EXPECT_EQ(s.row(2).rfind("Runtime error 106 at $", 0), 0u) << s.row(2);
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    EXPECT_EQ(s.unread_input(), "");
}

// Typed while the program was stopped and the terminal's line mode was back
// (before fg continued it): Enter is still Enter.
TEST(Massiv, KeysTypedWhileStoppedAreTakenAsTyped) {
    PtySession s(massiv());
    ASSERT_TRUE(at_prompt(s, 0, 1));
    s.type("\x1a");  // Ctrl+Z
    ASSERT_TRUE(s.wait_for([&] { return s.stops().size() == 1; }));
    ASSERT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    s.type("5\r");
    s.signal(SIGCONT);
    ASSERT_TRUE(at_prompt(s, 1, 2));
    EXPECT_EQ(s.row(0), prompt(1) + "5");
    s.signal(SIGTERM);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

TEST(Massiv, PipedInputAnswersEveryPrompt) {
    PtySession::Options o = massiv();
    std::string typed;
    for (const char* v : inputs) typed += std::string(v) + "\n";
    o.piped_input = typed + "x";
    PtySession s(o);
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    expect_final_screen(s, 0);
}

TEST(Massiv, EndedPipedInputIsRunTimeError100) {
    PtySession::Options o = massiv();
    o.piped_input = std::string("5\n");
    PtySession s(o);
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 100);
    EXPECT_EQ(s.row(0), prompt(1) + "5");
    EXPECT_EQ(s.row(1).rfind(prompt(2) + "Runtime error 100 at $", 0), 0u) << s.row(1);
}

// A line that wrapped onto the next row: Backspace erases it on the screen
// back onto the prompt's row, and only the value read is shown.
TEST(Massiv, BackspaceAcrossAWrappedRowErasesOnScreen) {
    for (Kind kind : {Kind::legacy, Kind::kitty}) {
        PtySession s(massiv(kind, 8));
        ASSERT_TRUE(at_prompt(s, 0, 1));
        s.type(keys(kind, std::string(62, '9') + "12345"));
        ASSERT_TRUE(s.wait_for_row(1, "12345"));
        // Backspace: DEL from a legacy terminal, key code 127 without text
        // (press and release) under kitty's protocol.
        std::string backspaces;
        for (int i = 0; i < 66; ++i) backspaces += kind == Kind::kitty ? "\x1b[127u\x1b[127;1:3u" : "\x7f";
        s.type(backspaces + keys(kind, "7\r"));
        ASSERT_TRUE(at_prompt(s, 1, 2)) << (kind == Kind::kitty ? "kitty" : "legacy");
        EXPECT_EQ(s.row(0), prompt(1) + "97");
        s.type(keys(kind, "32768\r"));  // ends the dialogue with 201
        ASSERT_TRUE(s.wait_exit());
    }
}

// Bytes typed that are no UTF-8 are characters all the same (U+FFFD), which
// no number accepts: 106, not the 5 that dropping them would leave.
TEST(Massiv, InvalidUtf8TypedIsNoNumber) {
    PtySession s(massiv());
    ASSERT_TRUE(at_prompt(s, 0, 1));
    s.type("\x80\x81" "5\r");
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 106);
    EXPECT_EQ(s.row(0), prompt(1) + "\xef\xbf\xbd\xef\xbf\xbd" "5");
}

// Standard output to a pipe, the keys typed at the terminal: the terminal
// shows nothing of the dialogue (it all goes to the pipe, the echo of each
// line as it stands at Enter), and its modes are put back at the end.
TEST(Massiv, OutputToAPipeWithKeysFromTheTerminal) {
    PtySession::Options o = massiv();
    o.output_to_pipe = true;
    PtySession s(o);
    // Typed once the terminal is in the console's key mode, as the prompt shows.
    ASSERT_TRUE(s.wait_for([&] { return s.piped_output().find(":>") != std::string::npos; }));
    s.type("12\x7f" "3\r");
    for (int k = 2; k <= 10; ++k) s.type(std::to_string(k) + "\r");
    s.type("x");
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    std::string want = prompt(1) + "13\n";
    for (int k = 2; k <= 10; ++k) want += prompt(k) + std::to_string(k) + "\n";
    want += "Ishodniy massiv:\n13 2 3 4 5 6 7 8 9 10 \nKonechiy massiv:\n10 9 8 7 6 5 4 3 2 13 \n";
    EXPECT_EQ(s.piped_output(), want);
    EXPECT_EQ(s.output().find("Vvedi"), std::string::npos) << s.output();
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

// A terminal without cursor addressing: the transcript as plain text, not one
// escape sequence, not even a query; the terminal's modes left as they are,
// its line mode reading each answer (its echo, its editing: Backspace is its
// own), one line end for each row (a line feed, which the terminal's output
// modes make its line end), and for the final key the next line typed.
struct DumbTerminal {
    const char* name;
    void (*modes)(termios&);  // the terminal's modes, changed from a pty's usual ones
    const char* line_end;     // what ends a typed line
    const char* output_line_end;
    bool echoes;  // the terminal shows what is typed
};

void PrintTo(const DumbTerminal& c, std::ostream* os) { *os << c.name; }

class OnADumbTerminal : public ::testing::TestWithParam<DumbTerminal> {};

TEST_P(OnADumbTerminal, TheDialogueInTheTerminalsLineMode) {
    const DumbTerminal& c = GetParam();
    PtySession::Options o = massiv();
    o.term = "dumb";
    o.modes = c.modes;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for([&] { return s.output() == prompt(1); })) << s.output();
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
    s.type(std::string("12\x7f") + c.line_end);  // the terminal's Backspace: 1 is the answer
    std::string want = prompt(1) + (c.echoes ? std::string("12\b \b") + c.output_line_end : "");
    for (int k = 2; k <= 10; ++k) {
        ASSERT_TRUE(s.wait_for([&] { return s.output() == want + prompt(k); })) << s.output();
        want += prompt(k);
        s.type(std::to_string(k) + c.line_end);
        if (c.echoes) want += std::to_string(k) + c.output_line_end;
    }
    const std::string n = c.output_line_end;
    want += "Ishodniy massiv:" + n + "1 2 3 4 5 6 7 8 9 10 " + n + "Konechiy massiv:" + n +
            "10 9 8 7 6 5 4 3 2 1 " + n;
    ASSERT_TRUE(s.wait_for([&] { return s.output() == want; })) << s.output();
    EXPECT_FALSE(s.wait_exit(100));  // the final key is a line too
    s.type(c.line_end);
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(s.output(), want + (c.echoes ? n : ""));
    EXPECT_EQ(s.keyboard_queries(), 0);
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, OnADumbTerminal,
    ::testing::Values(
        // A pseudo-terminal as it starts: echo, carriage return read as a
        // line feed, a line feed written as carriage return and line feed.
        DumbTerminal{"pty", [](termios&) {}, "\r", "\r\n", true},
        // An editor's shell buffer: the editor shows what is typed and sends
        // each line with a line feed; its buffer takes a line feed as the line end.
        DumbTerminal{"editor_shell_buffer",
                     [](termios& t) {
                         t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
                         t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
                         t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
                     },
                     "\n", "\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A line that is no number on a dumb terminal: the report follows on a row of
// its own, with no escape sequence.
TEST(Massiv, DumbTerminalReport) {
    PtySession::Options o = massiv();
    o.term = "dumb";
    PtySession s(o);
    ASSERT_TRUE(s.wait_for_row(0, prompt(1)));
    s.type("abc\r");
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 106);
    EXPECT_EQ(s.row(0), prompt(1) + "abc");
    EXPECT_EQ(s.row(1).rfind("Runtime error 106 at $", 0), 0u) << s.row(1);
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << s.output();
    EXPECT_EQ(s.output().find("\r\r"), std::string::npos) << s.output();
    EXPECT_EQ(modes_difference(s.initial_modes(), s.terminal_modes()), "");
}

// The terminal is read and written in the locale's character set. Folders
// of locales for LOCPATH: one with nothing installed, one with en_US in
// ISO 8859-1 compiled by localedef (a locale whose name names no codeset).
struct LocaleFolders {
    std::filesystem::path empty, latin1;
    std::string error;
};

LocaleFolders& locale_folders() {
    static LocaleFolders f = [] {
        LocaleFolders l;
        char pattern[] = "/tmp/massiv-locales-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            l.error = "mkdtemp failed";
            return l;
        }
        std::filesystem::path top = pattern;
        l.empty = top / "none";
        l.latin1 = top / "latin1";
        std::filesystem::create_directories(l.empty);
        std::filesystem::create_directories(l.latin1);
        std::string command = "localedef -i en_US -f ISO-8859-1 '" + (l.latin1 / "en_US").string() + "' 2>&1";
        FILE* p = popen(command.c_str(), "r");
        char buffer[256];
        std::string said;
        while (p != nullptr && std::fgets(buffer, sizeof buffer, p) != nullptr) said += buffer;
        int status = p != nullptr ? pclose(p) : -1;
        if (!std::filesystem::exists(l.latin1 / "en_US" / "LC_CTYPE")) l.error = "localedef: " + std::to_string(status) + " " + said;
        return l;
    }();
    return f;
}

// The folders go with the test program's end.
class LocaleFoldersRemoved : public ::testing::Environment {
public:
    void TearDown() override {
        LocaleFolders& folders = locale_folders();
        if (!folders.empty.empty()) std::filesystem::remove_all(folders.empty.parent_path());
    }
};
const auto* const locale_folders_removed = ::testing::AddGlobalTestEnvironment(new LocaleFoldersRemoved);

struct LocaleCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    const char* locpath;  // "none", "latin1" or nullptr (unset)
    bool utf8_terminal;
    Kind kind;
    std::string typed;  // one character, as the terminal sends it
    std::string echo;   // its echo, as the terminal gets it
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class InTheLocalesCharacterSet : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(InTheLocalesCharacterSet, TypedCharacterIsEchoedAsTheTerminalSendsIt) {
    const LocaleCase& c = GetParam();
    PtySession::Options o = massiv(c.kind);
    o.environment = c.environment;
    if (c.locpath != nullptr) {
        LocaleFolders& folders = locale_folders();
        ASSERT_EQ(folders.error, "");
        o.environment.emplace_back("LOCPATH", std::string(c.locpath) == "latin1" ? folders.latin1 : folders.empty);
    }
    o.utf8 = c.utf8_terminal;
    PtySession s(o);
    ASSERT_TRUE(at_prompt(s, 0, 1));
    std::size_t before = s.output().size();
    s.type(c.typed);
    ASSERT_TRUE(s.wait_for([&] { return s.cursor().col == static_cast<int>(prompt(1).size()) + 1; })) << s.row(0);
    std::string sent = s.output().substr(before);
    EXPECT_NE(sent.find(c.echo), std::string::npos) << sent;
    // No other form of the character: neither UTF-8 on a terminal in
    // another set, nor U+FFFD.
    if (!c.utf8_terminal) {
        EXPECT_EQ(sent.find('\xC3'), std::string::npos) << sent;
        EXPECT_EQ(sent.find('\xE2'), std::string::npos) << sent;
    }
    EXPECT_EQ(sent.find("\xEF\xBF\xBD"), std::string::npos) << sent;
    s.type(keys(c.kind, "\r"));
    auto status = s.wait_exit();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 106);  // a letter is no number
}

const std::string e_acute_latin1 = "\xE9";
const std::string e_acute_utf8 = "\xC3\xA9";

INSTANTIATE_TEST_SUITE_P(
    Locales, InTheLocalesCharacterSet,
    ::testing::Values(
        LocaleCase{"none_set_is_utf8", {}, nullptr, true, Kind::legacy, e_acute_utf8, e_acute_utf8},
        LocaleCase{"c_locale_is_utf8", {{"LANG", "C"}}, nullptr, true, Kind::legacy, e_acute_utf8, e_acute_utf8},
        LocaleCase{"utf8_named", {{"LANG", "en_US.UTF-8"}}, "none", true, Kind::legacy, e_acute_utf8, e_acute_utf8},
        // Not installed: the codeset its name gives.
        LocaleCase{"latin1_named", {{"LANG", "en_US.ISO-8859-1"}}, "none", false, Kind::legacy, e_acute_latin1,
                   e_acute_latin1},
        LocaleCase{"latin1_named_folded", {{"LANG", "fr_FR.iso88591"}}, "none", false, Kind::legacy, e_acute_latin1,
                   e_acute_latin1},
        LocaleCase{"euro_modifier_is_latin9", {{"LANG", "de_DE@euro"}}, "none", false, Kind::legacy, "\xA4", "\xA4"},
        LocaleCase{"no_codeset_not_installed_is_utf8", {{"LANG", "en_US"}}, "none", true, Kind::legacy, e_acute_utf8,
                   e_acute_utf8},
        // Installed: the C library's codeset of it, which its name does not say.
        LocaleCase{"installed_without_codeset", {{"LANG", "en_US"}}, "latin1", false, Kind::legacy, e_acute_latin1,
                   e_acute_latin1},
        // LC_ALL before LC_CTYPE before LANG.
        LocaleCase{"lc_all_first", {{"LC_ALL", "en_US.ISO-8859-1"}, {"LC_CTYPE", "en_US.UTF-8"}, {"LANG", "C.UTF-8"}},
                   "none", false, Kind::legacy, e_acute_latin1, e_acute_latin1},
        LocaleCase{"lc_ctype_before_lang", {{"LC_CTYPE", "en_US.ISO-8859-1"}, {"LANG", "C.UTF-8"}}, "none", false,
                   Kind::legacy, e_acute_latin1, e_acute_latin1},
        // A kitty terminal sends the character's code; what the set lacks
        // is shown as '?', in the one cell the character takes.
        LocaleCase{"kitty_latin1", {{"LANG", "en_US.ISO-8859-1"}}, "none", false, Kind::kitty, "\x1b[233;1;233u",
                   e_acute_latin1},
        LocaleCase{"euro_sign_lacking_in_latin1", {{"LANG", "en_US.ISO-8859-1"}}, "none", false, Kind::kitty,
                   "\x1b[8364;1;8364u", "?"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a Latin-1 terminal shows: the typed é in its cell.
TEST(Massiv, Latin1TerminalShowsTheTypedCharacter) {
    PtySession::Options o = massiv();
    o.environment = {{"LANG", "en_US.ISO-8859-1"}};
    o.utf8 = false;
    PtySession s(o);
    ASSERT_TRUE(at_prompt(s, 0, 1));
    s.type("\xE9" "5");
    EXPECT_TRUE(s.wait_for_row(0, prompt(1) + "\xC3\xA9" "5")) << s.row(0);
    s.signal(SIGTERM);
    ASSERT_TRUE(s.wait_exit());
}

}  // namespace
