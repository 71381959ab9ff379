// The real build/native/massiv in a terminal whose window is resized while a
// line is typed, during the listings and while the program is stopped: after
// each resize the terminal shows exactly the console's window (the buffer's
// top-left part, moved just far enough to keep the cursor in sight, blank
// beyond the buffer), compared with the same keys typed at a terminal that
// never changed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "program_under_test.h"
#include "pty_session.h"

namespace {

const std::string& massiv_path = program_under_test();

struct Size {
    int columns;
    int rows;
};

PtySession::Options massiv(Size size) {
    PtySession::Options o;
    o.argv = {massiv_path};
    o.columns = size.columns;
    o.rows = size.rows;
    return o;
}

// How a step resizes the window.
enum class Resize {
    none,
    after_keys,     // once the keys are shown
    with_keys,      // while the program is busy with them
    while_stopped,  // once they are shown, with the program stopped by Ctrl+Z meanwhile
};

// Where the unchanged terminal's cursor is once a step's keys are taken.
struct Cursor {
    int x;
    int y;  // -1: on the row below the reversed listing
};

// One step of a run: keys typed and the window resized.
struct Step {
    std::string keys;
    Resize resize;
    Size resize_to;
    Cursor cursor;
};

bool cursor_at(PtySession& s, Cursor c) {
    VTermPos p = s.cursor();
    if (c.y >= 0) return p.col == c.x && p.row == c.y;
    return p.col == c.x && p.row > 0 && s.row(p.row - 1) == "1 8 32767 -32768 100 7 0 12 -3 5";
}

// The columns from..from+count of a row the unchanged terminal shows.
std::string part(const std::string& row, int from, int count) {
    if (from >= static_cast<int>(row.size())) return "";
    std::string s = row.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The resized terminal shows the window of the unchanged terminal's screen,
// which is the whole buffer.
::testing::AssertionResult shows_window(PtySession& resized, Size terminal, PtySession& whole, Size buffer) {
    VTermPos c = whole.cursor();
    const int left = std::max(0, c.col - terminal.columns + 1);
    const int top = std::max(0, c.row - terminal.rows + 1);
    std::string why;
    bool ok = resized.wait_for([&] {
        for (int y = 0; y < terminal.rows; ++y) {
            std::string want = top + y < buffer.rows ? part(whole.row(top + y), left, terminal.columns) : "";
            if (resized.row(y) != want) {
                why = "row " + std::to_string(y) + " is '" + resized.row(y) + "', not '" + want + "'";
                return false;
            }
        }
        VTermPos r = resized.cursor();
        why = "cursor at " + std::to_string(r.col) + "," + std::to_string(r.row);
        return r.col == c.col - left && r.row == c.row - top;
    });
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

struct ResizeCase {
    const char* name;
    Size start;
    std::vector<Step> steps;
};

std::string answers(int from, int to) {
    const char* const inputs[10] = {"5", "-3", "12", "0", "7", "100", "-32768", "32767", "8", "1"};
    std::string keys;
    for (int k = from; k <= to; ++k) keys += std::string(inputs[k - 1]) + "\r";
    return keys;
}

const std::string letters70 =
    std::string("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!@#%^&*()0123456789").substr(0, 70);

class Resized : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(Resized, TerminalShowsTheConsoleWindowAfterEachStep) {
    const ResizeCase& c = GetParam();
    PtySession whole(massiv(c.start));
    PtySession resized(massiv(c.start));
    Size terminal = c.start;
    ASSERT_TRUE(resized.wait_for([&] { return resized.row(0) == "Vvedi 1 element :>"; }));
    int number = 0;
    for (const Step& step : c.steps) {
        SCOPED_TRACE("step " + std::to_string(++number));
        whole.type(step.keys);
        ASSERT_TRUE(whole.wait_for([&] { return cursor_at(whole, step.cursor); })) << "the unchanged terminal's cursor is at " << whole.cursor().col << "," << whole.cursor().row
            << " below '" << whole.row(std::max(0, whole.cursor().row - 1)) << "'";
        resized.type(step.keys);
        if (step.resize != Resize::with_keys) {
            ASSERT_TRUE(shows_window(resized, terminal, whole, c.start));
        }
        if (step.resize == Resize::none) continue;
        if (step.resize == Resize::while_stopped) {
            resized.type("\x1a");  // Ctrl+Z
            ASSERT_TRUE(resized.wait_for([&] { return !resized.stops().empty(); }));
            ASSERT_TRUE(resized.shell_takes_terminal());
            resized.shell_prints("\r\n[1]+  Stopped                 massiv\r\n$ ");
            resized.resize(step.resize_to.rows, step.resize_to.columns);
            resized.shell_prints("fg\r\nmassiv\r\n");
            ASSERT_TRUE(resized.job_takes_terminal());
            resized.signal(SIGCONT);
        } else {
            resized.resize(step.resize_to.rows, step.resize_to.columns);
        }
        terminal = step.resize_to;
        ASSERT_TRUE(shows_window(resized, terminal, whole, c.start));
    }
    resized.type("x");
    whole.type("x");
    auto status = resized.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(modes_difference(resized.initial_modes(), resized.terminal_modes()), "");
    ASSERT_TRUE(whole.wait_exit());
}

// In an 80-column buffer the prompt is 18 characters: 70 letters typed at
// prompt 4 (row 3) end at column 8 of row 4; the dialogue ends with the
// cursor at the start of row 14.
INSTANTIATE_TEST_SUITE_P(
    Windows, Resized,
    ::testing::Values(
        ResizeCase{"shrunk_while_typing",
                   {80, 25},
                   {{answers(1, 3), Resize::after_keys, {40, 10}, {18, 3}},
                    {letters70, Resize::none, {}, {8, 4}},
                    {std::string(10, '\x7f'), Resize::none, {}, {78, 3}},
                    {"\x1b", Resize::none, {}, {18, 3}},
                    {"0\r" + answers(5, 10), Resize::none, {}, {0, -1}}}},
        ResizeCase{"grown_while_typing",
                   {40, 10},
                   {{answers(1, 1), Resize::after_keys, {80, 25}, {18, 1}},
                    {letters70.substr(0, 26), Resize::none, {}, {4, 2}},
                    {std::string(10, '\x7f'), Resize::none, {}, {34, 1}},
                    {"\x1b", Resize::none, {}, {18, 1}},
                    {answers(2, 10), Resize::none, {}, {0, -1}}}},
        ResizeCase{"resized_while_stopped",
                   {80, 25},
                   {{answers(1, 7), Resize::while_stopped, {80, 6}, {18, 7}},
                    {"", Resize::after_keys, {80, 25}, {18, 7}},
                    {answers(8, 10), Resize::none, {}, {0, -1}}}},
        ResizeCase{"resized_during_the_listings",
                   {80, 25},
                   {{answers(1, 9), Resize::none, {}, {19, 9}},
                    {answers(10, 10), Resize::with_keys, {30, 8}, {0, -1}},
                    {"", Resize::after_keys, {80, 25}, {0, -1}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
