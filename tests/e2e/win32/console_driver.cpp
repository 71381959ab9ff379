// Test driver for the Windows console: starts a program in this console,
// types at it with real console input events and reads the screen back.
//
//   console_driver PROGRAM SCENARIO LOG
//
// The scenario is a list of steps, one per line ('#' starts a comment).
// Rows and columns are 1-based and relative to the console window. Steps that
// look at the screen wait up to 20 s for it to match, so the driver keeps pace
// with the program without fixed pauses.
//
//   size COLS ROWS          the window has this size
//   start [nul|file]        start PROGRAM in this console (its input the NUL device,
//                           or its standard output the file LOG.out)
//   start-reading "TEXT"    start PROGRAM in this console, its input a file holding TEXT
//   row N "TEXT" ["C"]      row N is TEXT followed only by C (default blank)
//   row-starts N "TEXT"     row N begins with TEXT
//   cursor X Y              the console cursor is at column X, row Y
//   mark N M "C"            fill rows N to M with the character C
//   type "TEXT"             each character pressed and released (\r is Enter)
//   key NAME                a named key pressed and released (see key_table)
//   alt DIGITS              Alt held while the keypad digits are typed
//   press VK SCAN CHAR STATE, release VK SCAN CHAR STATE   one raw key event
//   running MS              after MS milliseconds the program still runs
//   exit CODE               the program ends with this exit status (0x... too)
//   output-starts "TEXT"    once the program has ended, LOG.out begins with TEXT
//   show                    write the screen into LOG
//
// Everything the driver reports goes to LOG: its own console is the screen
// under test.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/key_builders.h"

namespace {

FILE* log_file = stderr;
HANDLE console_in = INVALID_HANDLE_VALUE;
HANDLE console_out = INVALID_HANDLE_VALUE;
PROCESS_INFORMATION child = {};
bool child_started = false;

constexpr DWORD WAIT_LIMIT_MS = 20000;
constexpr DWORD POLL_MS = 20;

std::string narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += (c >= 32 && c < 127) ? char(c) : '?';
    return s;
}

std::wstring widen(const std::string& s) {
    std::wstring w;
    for (char c : s) w += wchar_t(static_cast<unsigned char>(c));
    return w;
}

// A host path such as /work/x becomes Z:/work/x, wine's view of the root.
std::string windows_path(const std::string& path) {
    return !path.empty() && path[0] == '/' ? "Z:" + path : path;
}

struct Screen {
    SMALL_RECT window = {};
    COORD cursor = {};
    std::vector<std::wstring> rows;
};

Screen read_screen() {
    Screen s;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_out, &info)) return s;
    s.window = info.srWindow;
    s.cursor = info.dwCursorPosition;
    const SHORT width = SHORT(info.srWindow.Right - info.srWindow.Left + 1);
    const SHORT height = SHORT(info.srWindow.Bottom - info.srWindow.Top + 1);
    std::vector<CHAR_INFO> cells(std::size_t(width) * height);
    SMALL_RECT region = info.srWindow;
    if (!ReadConsoleOutputW(console_out, cells.data(), COORD{width, height}, COORD{0, 0}, &region)) {
        return s;
    }
    for (SHORT y = 0; y < height; ++y) {
        std::wstring row;
        for (SHORT x = 0; x < width; ++x) row += cells[std::size_t(y) * width + x].Char.UnicodeChar;
        s.rows.push_back(row);
    }
    return s;
}

void dump_screen(const Screen& s) {
    std::fprintf(log_file, "screen (cursor at column %d, row %d of the window):\n",
                 s.cursor.X - s.window.Left + 1, s.cursor.Y - s.window.Top + 1);
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        std::fprintf(log_file, "%3u|%s|\n", unsigned(i + 1), narrow(s.rows[i]).c_str());
    }
}

[[noreturn]] void fail(int line, const std::string& what) {
    std::fprintf(log_file, "FAIL at scenario line %d: %s\n", line, what.c_str());
    dump_screen(read_screen());
    if (child_started) TerminateProcess(child.hProcess, 99);
    std::fclose(log_file);
    std::exit(1);
}

// Waits until the screen satisfies a condition; fails with the description.
template <typename Check>
void wait_for(int line, const std::string& what, Check check) {
    for (DWORD waited = 0;; waited += POLL_MS) {
        if (check(read_screen())) return;
        if (waited >= WAIT_LIMIT_MS) fail(line, "timed out waiting for " + what);
        Sleep(POLL_MS);
    }
}

// ---- Scenario parsing ----------------------------------------------------------

// Words of a line; "quoted" words may hold blanks and the escapes \r \n \t
// \\ \" and \xHH.
std::vector<std::string> split(const std::string& line, int number) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                char c = line[i++];
                if (c == '\\' && i < line.size()) {
                    const char e = line[i++];
                    if (e == 'r') c = '\r';
                    else if (e == 'n') c = '\n';
                    else if (e == 't') c = '\t';
                    else if (e == 'x' && i + 2 <= line.size()) {
                        c = char(std::stoi(line.substr(i, 2), nullptr, 16));
                        i += 2;
                    } else c = e;
                }
                word += c;
            }
            if (i >= line.size()) fail(number, "unterminated quote");
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

int number_of(const std::string& word, int line) {
    try {
        return std::stoi(word, nullptr, 0);
    } catch (...) {
        fail(line, "not a number: " + word);
    }
}

// An exit status: a number up to 0xFFFFFFFF (a Windows status such as
// 0xC000013A does not fit an int).
DWORD status_of(const std::string& word, int line) {
    try {
        return DWORD(std::stoul(word, nullptr, 0));
    } catch (...) {
        fail(line, "not a status: " + word);
    }
}

// ---- Typing ----------------------------------------------------------------------

INPUT_RECORD key_record(bool down, WORD vk, WORD scan, wchar_t ch, DWORD state) {
    INPUT_RECORD r = {};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.wVirtualScanCode = scan;
    r.Event.KeyEvent.uChar.UnicodeChar = ch;
    r.Event.KeyEvent.dwControlKeyState = state;
    return r;
}

void send(int line, const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    if (!WriteConsoleInputW(console_in, records.data(), DWORD(records.size()), &written) ||
        written != records.size()) {
        fail(line, "WriteConsoleInputW failed");
    }
}

struct WindowsConsole {
    using Record = INPUT_RECORD;
    static Record key(bool down, WORD vk, WORD scan, char16_t ch, DWORD state) {
        return key_record(down, vk, scan, wchar_t(ch), state);
    }
};

using Typing = key_builders::KeyBuilders<WindowsConsole>;
using Keys = Typing::Keys;

// The key of a US keyboard that types a character: virtual key, set-1 scan
// code and whether Shift is held.
struct KeyOf {
    WORD vk, scan;
    bool shift;
};

KeyOf key_of(char c) {
    static const std::string top = "1234567890-=";
    static const std::string rows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const WORD row_start[3] = {16, 30, 44};
    const char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    const bool shift = c >= 'A' && c <= 'Z';
    if (auto i = top.find(c); i != std::string::npos) {
        const WORD vk = c == '-' ? VK_OEM_MINUS : c == '=' ? VK_OEM_PLUS : WORD(c);
        return {vk, WORD(2 + i), false};
    }
    for (int r = 0; r < 3; ++r) {
        if (auto i = rows[r].find(lower); i != std::string::npos) {
            return {WORD(lower - 'a' + 'A'), WORD(row_start[r] + i), shift};
        }
    }
    switch (c) {
    case ' ': return {VK_SPACE, 57, false};
    case '\r': return {VK_RETURN, 28, false};
    case '\b': return {VK_BACK, 14, false};
    case '\t': return {VK_TAB, 15, false};
    case '$': return {'4', 5, true};
    case '%': return {'5', 6, true};
    case '&': return {'7', 8, true};
    case '+': return {VK_OEM_PLUS, 13, true};
    default: return {0, 0, false};
    }
}

struct NamedKey {
    const char* name;
    WORD vk, scan;
    wchar_t ch;
    DWORD state;
};

const NamedKey key_table[] = {
    {"enter", VK_RETURN, 28, 13, 0},
    {"kpenter", VK_RETURN, 28, 13, ENHANCED_KEY},
    {"kpslash", VK_DIVIDE, 53, '/', ENHANCED_KEY},
    {"esc", VK_ESCAPE, 1, 27, 0},
    {"backspace", VK_BACK, 14, 8, 0},
    {"tab", VK_TAB, 15, 9, 0},
    {"home", VK_HOME, 71, 0, ENHANCED_KEY},
    {"end", VK_END, 79, 0, ENHANCED_KEY},
    {"left", VK_LEFT, 75, 0, ENHANCED_KEY},
    {"right", VK_RIGHT, 77, 0, ENHANCED_KEY},
    {"up", VK_UP, 72, 0, ENHANCED_KEY},
    {"down", VK_DOWN, 80, 0, ENHANCED_KEY},
    {"f1", VK_F1, 59, 0, 0},
    {"shift", VK_SHIFT, 42, 0, SHIFT_PRESSED},
    {"ctrl", VK_CONTROL, 29, 0, LEFT_CTRL_PRESSED},
    {"alt", VK_MENU, 56, 0, LEFT_ALT_PRESSED},
    {"capslock", VK_CAPITAL, 58, 0, 0},
    {"numlock", VK_NUMLOCK, 69, 0, ENHANCED_KEY},
    {"x", 'X', 45, 'x', 0},
};

Keys typed(int line, const std::string& text) {
    Keys out;
    for (char c : text) {
        const KeyOf k = key_of(c);
        if (k.vk == 0) fail(line, std::string("no key types '") + c + "'");
        out = Typing::join({out, Typing::tap(k.vk, k.scan, char16_t(static_cast<unsigned char>(c)),
                                             k.shift ? SHIFT_PRESSED : 0)});
    }
    return out;
}

// Alt held with Num Lock on while the keypad digits are typed, then let go.
Keys alt_digits(int line, const std::string& digits) {
    std::vector<int> values;
    for (char d : digits) {
        if (d < '0' || d > '9') fail(line, "alt takes keypad digits");
        values.push_back(d - '0');
    }
    return Typing::alt_code(values, LEFT_ALT_PRESSED, NUMLOCK_ON);
}

// ---- The program under test -------------------------------------------------------------

// The console's own handles, inheritable, so that the program gets the
// console itself and not a redirected file.
void open_console() {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    console_in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, OPEN_EXISTING, 0, nullptr);
    console_out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, OPEN_EXISTING, 0, nullptr);
    if (console_in == INVALID_HANDLE_VALUE || console_out == INVALID_HANDLE_VALUE) {
        fail(0, "this driver has no console");
    }
    // Nothing typed before the scenario reaches the program.
    FlushConsoleInputBuffer(console_in);
}

std::string output_path;  // LOG.out

void start_program(int line, const std::string& program, bool nul_input, bool file_output,
                   const std::string* input_text = nullptr) {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = console_in;
    if (nul_input) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        si.hStdInput = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   OPEN_EXISTING, 0, nullptr);
        if (si.hStdInput == INVALID_HANDLE_VALUE) fail(line, "cannot open NUL");
    }
    if (input_text != nullptr) {
        const std::string path = output_path.substr(0, output_path.size() - 4) + ".in";
        std::ofstream(path, std::ios::binary) << *input_text;
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        si.hStdInput = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0,
                                   nullptr);
        if (si.hStdInput == INVALID_HANDLE_VALUE) fail(line, "cannot open " + path);
    }
    si.hStdOutput = console_out;
    si.hStdError = console_out;
    if (file_output) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        si.hStdOutput = CreateFileA(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                    CREATE_ALWAYS, 0, nullptr);
        if (si.hStdOutput == INVALID_HANDLE_VALUE) fail(line, "cannot create " + output_path);
    }
    std::wstring path = widen(windows_path(program));
    std::wstring command = L"\"" + path + L"\"";
    if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &child)) {
        fail(line, "cannot start " + program + " (error " + std::to_string(GetLastError()) + ")");
    }
    child_started = true;
}

// A Ctrl+C typed at the console reaches every program in it: the driver
// takes it and goes on, so that only the program under test ends by it.
BOOL WINAPI outlive_ctrl_c(DWORD event) { return event == CTRL_C_EVENT; }

bool child_running() { return WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT; }

void run_step(int line, const std::vector<std::string>& w, const std::string& program) {
    const std::string& op = w[0];
    auto need = [&](std::size_t n) {
        if (w.size() < n + 1) fail(line, op + " needs " + std::to_string(n) + " arguments");
    };
    if (op == "start") {
        start_program(line, program, w.size() > 1 && w[1] == "nul", w.size() > 1 && w[1] == "file");
    } else if (op == "start-reading") {
        need(1);
        start_program(line, program, false, false, &w[1]);
    } else if (op == "size") {
        need(2);
        const int cols = number_of(w[1], line), rows = number_of(w[2], line);
        wait_for(line, "a window of " + w[1] + " by " + w[2], [&](const Screen& s) {
            return s.window.Right - s.window.Left + 1 == cols && s.window.Bottom - s.window.Top + 1 == rows;
        });
    } else if (op == "row" || op == "row-starts") {
        need(2);
        const int n = number_of(w[1], line);
        const std::wstring text = widen(w[2]);
        const wchar_t pad = w.size() > 3 && !w[3].empty() ? wchar_t(w[3][0]) : L' ';
        const bool prefix = op == "row-starts";
        wait_for(line, "row " + w[1] + " to read \"" + w[2] + "\"", [&](const Screen& s) {
            if (n < 1 || std::size_t(n) > s.rows.size()) return false;
            const std::wstring& row = s.rows[n - 1];
            if (row.compare(0, text.size(), text) != 0) return false;
            return prefix || row.find_first_not_of(pad, text.size()) == std::wstring::npos;
        });
    } else if (op == "cursor") {
        need(2);
        const int x = number_of(w[1], line), y = number_of(w[2], line);
        wait_for(line, "the cursor at column " + w[1] + ", row " + w[2], [&](const Screen& s) {
            return s.cursor.X - s.window.Left + 1 == x && s.cursor.Y - s.window.Top + 1 == y;
        });
    } else if (op == "mark") {
        need(3);
        const Screen s = read_screen();
        const DWORD width = DWORD(s.window.Right - s.window.Left + 1);
        for (int n = number_of(w[1], line); n <= number_of(w[2], line); ++n) {
            DWORD done = 0;
            FillConsoleOutputCharacterW(console_out, wchar_t(w[3][0]), width,
                                        COORD{s.window.Left, SHORT(s.window.Top + n - 1)}, &done);
        }
    } else if (op == "type") {
        need(1);
        send(line, typed(line, w[1]));
    } else if (op == "key") {
        need(1);
        for (const NamedKey& k : key_table) {
            if (w[1] == k.name) {
                send(line, Typing::tap(k.vk, k.scan, char16_t(k.ch), k.state));
                return;
            }
        }
        fail(line, "no key named " + w[1]);
    } else if (op == "alt") {
        need(1);
        send(line, alt_digits(line, w[1]));
    } else if (op == "press" || op == "release") {
        need(4);
        send(line, {key_record(op == "press", WORD(number_of(w[1], line)), WORD(number_of(w[2], line)),
                               wchar_t(number_of(w[3], line)), DWORD(number_of(w[4], line)))});
    } else if (op == "running") {
        need(1);
        Sleep(DWORD(number_of(w[1], line)));
        if (!child_running()) fail(line, "the program ended");
    } else if (op == "exit") {
        need(1);
        if (WaitForSingleObject(child.hProcess, WAIT_LIMIT_MS) != WAIT_OBJECT_0) {
            fail(line, "the program did not end");
        }
        DWORD code = 0;
        GetExitCodeProcess(child.hProcess, &code);
        if (code != status_of(w[1], line)) {
            fail(line, "exit status " + std::to_string(code) + ", expected " + w[1]);
        }
    } else if (op == "output-starts") {
        need(1);
        if (WaitForSingleObject(child.hProcess, WAIT_LIMIT_MS) != WAIT_OBJECT_0) {
            fail(line, "the program did not end");
        }
        std::ifstream in(output_path, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (got.compare(0, w[1].size(), w[1]) != 0) {
            std::string shown;
            for (char c : got) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
            fail(line, "the output file holds \"" + shown + "\"");
        }
    } else if (op == "show") {
        dump_screen(read_screen());
    } else {
        fail(line, "unknown step " + op);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: console_driver PROGRAM SCENARIO LOG\n");
        return 2;
    }
    const std::string program = argv[1];
    if (FILE* f = std::fopen(windows_path(argv[3]).c_str(), "w")) log_file = f;
    output_path = windows_path(argv[3]) + ".out";
    std::ifstream scenario(windows_path(argv[2]));
    if (!scenario) fail(0, std::string("cannot read ") + argv[2]);

    open_console();
    SetConsoleCtrlHandler(outlive_ctrl_c, TRUE);
    std::string text;
    int number = 0;
    while (std::getline(scenario, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        const std::vector<std::string> words = split(text, number);
        if (words.empty()) continue;
        run_step(number, words, program);
    }
    if (child_started && child_running()) {
        TerminateProcess(child.hProcess, 99);
        fail(number, "the scenario ended while the program still runs");
    }
    std::fprintf(log_file, "ok: %d scenario lines\n", number);
    std::fclose(log_file);
    return 0;
}
