// A small program on the posix backend's console operations alone, for the
// end-to-end tests of the terminal layer:
//   keys    reports every key event on descriptor 3 until a 'q' is pressed
//   screen  writes a word at the start cursor, reports the screen buffer,
//           writes cells (control characters and colours among them) and a
//           processed line, then waits for a key
//   wait    waits for a key the way the console device's key wait does
//   fault   waits for a key, then faults with a filter that declines it
//   text    reports whether the standard input is a console's and its input
//           mode, then reads it with the console text read and reports each
//           character read
//   burst   writes 60 numbered lines and a last one through the cells and
//           the cursor, as the console device does, then reports and sleeps
//           with no console operation until a signal ends it
//   burst-term  the same lines, then ends itself by SIGTERM at once
//   drip    writes 3000 characters one by one, a few microseconds apart (so
//           that the hold's timer fires among them), then reports and
//           sleeps with no console operation until a signal ends it
//   line    takes key presses up to Enter (its release left unread), writes
//           "hello", reports and then works with no console operation until
//           a signal ends it
//   signalled-exit SIG   waits for a key press, sends itself signal number
//           SIG, reports and ends with exit code 0 (no wait in between)
//   signalled-fault SIG  the same, then faults with a filter that declines it
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

using namespace platform;

namespace {

void report(const std::string& line) {
    std::string s = line + "\n";
    (void)!::write(3, s.data(), s.size());
}

KEY_EVENT_RECORD next_key() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        DWORD n = 0;
        GetNumberOfConsoleInputEvents(in, &n);
        if (n == 0) {
            WaitForConsoleInput(in);
            continue;
        }
        INPUT_RECORD r{};
        DWORD got = 0;
        ReadConsoleInputW(in, &r, 1, &got);
        if (got == 1 && r.EventType == KEY_EVENT) return r.Event.KeyEvent;
    }
}

void wait_for_press() {
    for (;;)
        if (next_key().bKeyDown) return;
}

void input_ended() {
    report("input ended");
    ExitProcess(100);
}

int keys() {
    for (;;) {
        KEY_EVENT_RECORD e = next_key();
        char line[96];
        std::snprintf(line, sizeof line, "%s vk=%02X scan=%u ch=%04X state=%03X", e.bKeyDown ? "press" : "release",
                      e.wVirtualKeyCode, e.wVirtualScanCode, static_cast<unsigned>(e.UnicodeChar),
                      static_cast<unsigned>(e.dwControlKeyState));
        report(line);
        if (e.bKeyDown && e.UnicodeChar == u'q') return 0;
    }
}

// The results of single cells' attribute writes, as the console device
// makes them, and of the cases around them: ok/count/last error each. The
// failed screen query on the input handle sets the last error to 6 first.
std::string single_attribute_results(HANDLE out) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const WORD yellow = 0x1E;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::string results = "attributes";
    auto write = [&](HANDLE h, COORD at, DWORD length) {
        DWORD count = 99;
        BOOL ok = WriteConsoleOutputAttribute(h, &yellow, length, at, &count);
        results += " " + std::to_string(ok) + "/" + std::to_string(count) + "/" + std::to_string(GetLastError());
    };
    DWORD n;
    WriteConsoleOutputCharacterW(out, u"ab", 2, COORD{5, 2}, &n);
    GetConsoleScreenBufferInfo(in, &info);
    write(out, COORD{5, 2}, 1);  // a cell just written
    write(out, COORD{30, 2}, 1);  // right of the buffer
    write(out, COORD{0, -1}, 1);  // above it
    GetConsoleScreenBufferInfo(in, &info);
    SetConsoleCursorPosition(out, COORD{5, 2});  // shows the cells written
    write(out, COORD{6, 2}, 1);   // a cell shown since it was written
    write(out, COORD{20, 2}, 1);  // a blank never written
    write(out, COORD{5, 2}, 0);
    write(in, COORD{5, 2}, 1);
    const BOOL uncounted = WriteConsoleOutputAttribute(out, &yellow, 1, COORD{7, 2}, nullptr);
    return results + " uncounted " + std::to_string(uncounted);
}

int screen() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD n;
    // Before anything placed the cursor: where the terminal's cursor is.
    WriteConsoleW(out, u"start", 5, &n, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    BOOL ok = GetConsoleScreenBufferInfo(out, &info);
    char line[128];
    std::snprintf(line, sizeof line, "info %d size %d %d cursor %d %d attr %u window %d %d %d %d", ok,
                  info.dwSize.X, info.dwSize.Y, info.dwCursorPosition.X, info.dwCursorPosition.Y,
                  info.wAttributes, info.srWindow.Left, info.srWindow.Top, info.srWindow.Right,
                  info.srWindow.Bottom);
    report(line);
    if (!ok) return 0;
    // Stored control characters, an escape sequence and C1 codes as cells.
    const std::u16string stored = u"A\x01\x1b[31mB\x07\x7f\x9b\x85";
    WriteConsoleOutputCharacterW(out, stored.data(), static_cast<DWORD>(stored.size()), COORD{0, 1}, &n);
    const WORD colours[] = {0x1E, 0x1E, 0x70};
    WriteConsoleOutputCharacterW(out, u"col", 3, COORD{0, 2}, &n);
    WriteConsoleOutputAttribute(out, colours, 3, COORD{0, 2}, &n);
    report(single_attribute_results(out));
    SetConsoleCursorPosition(out, COORD{0, 4});
    const std::u16string text = u"processed\tline\r\nnext";
    WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CHAR_INFO cells[4];
    SMALL_RECT region{0, 2, 3, 2};
    ReadConsoleOutputW(out, cells, COORD{4, 1}, COORD{0, 0}, &region);
    std::snprintf(line, sizeof line, "read %c%c%c attr %X region %d %d", static_cast<char>(cells[0].UnicodeChar),
                  static_cast<char>(cells[1].UnicodeChar), static_cast<char>(cells[2].UnicodeChar),
                  cells[0].Attributes, region.Left, region.Right);
    report(line);
    wait_for_press();
    return 0;
}

int text() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD n = 0;
    report(GetNumberOfConsoleInputEvents(in, &n) ? "console input" : "no console input");
    DWORD mode = 0;
    if (GetConsoleMode(in, &mode)) {
        char line[16];
        std::snprintf(line, sizeof line, "mode %X", static_cast<unsigned>(mode));
        report(line);
    } else {
        report("no console mode");
    }
    for (;;) {
        WCHAR buffer[8];
        DWORD got = 0;
        if (!ReadConsoleW(in, buffer, 8, &got, nullptr) || got == 0) break;
        for (DWORD i = 0; i < got; ++i) {
            char line[16];
            std::snprintf(line, sizeof line, "%04X", static_cast<unsigned>(buffer[i]));
            report(line);
        }
    }
    report("end");
    return 0;
}

// Lines in quick succession, each shown soon rather than at once.
void write_burst() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD n;
    for (int i = 1; i <= 60; ++i) {
        std::u16string line = u"line ";
        for (char c : std::to_string(i)) line += static_cast<char16_t>(c);
        line += u"\r\n";
        WriteConsoleW(out, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out, &info);
    const COORD at = info.dwCursorPosition;
    WriteConsoleOutputCharacterW(out, u"last", 4, at, &n);
    SetConsoleCursorPosition(out, COORD{4, at.Y});
}

void burst() {
    write_burst();
    report("written");
    for (;;) ::sleep(1);
}

void burst_then_terminate() {
    write_burst();
    ::raise(SIGTERM);
}

void drip() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD n;
    for (int i = 0; i < 3000; ++i) {
        const WCHAR c = i == 2999 ? u'!' : static_cast<WCHAR>(u'a' + i % 26);
        WriteConsoleW(out, &c, 1, &n, nullptr);
        timespec pause{0, 20000};
        nanosleep(&pause, nullptr);
    }
    report("written");
    for (;;) ::sleep(1);
}

void line_then_work() {
    while (next_key().UnicodeChar != u'\r') {
    }
    DWORD n;
    WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), u"hello", 5, &n, nullptr);
    report("written");
    for (;;) ::sleep(1);
}

LONG decline(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }

// A real fault, not the sanitizer's report of the null store.
__attribute__((no_sanitize("undefined", "address"))) void fault_now() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

void fault() {
    SetUnhandledExceptionFilter(decline);
    wait_for_press();
    fault_now();
}

// A signal sent while the program works, then straight to the way out.
void signalled(int sig, bool then_fault) {
    if (then_fault) SetUnhandledExceptionFilter(decline);
    wait_for_press();
    kill(getpid(), sig);
    report("signalled");
    if (then_fault) fault_now();
    ExitProcess(0);
}

}  // namespace

int main(int argc, char** argv) {
    SetInputEndHandler(input_ended);
    std::string mode = argc > 1 ? argv[1] : "keys";
    int status = 0;
    if (mode == "keys") status = keys();
    if (mode == "screen") status = screen();
    if (mode == "wait") wait_for_press();
    if (mode == "fault") fault();
    if (mode == "text") status = text();
    if (mode == "burst") burst();
    if (mode == "burst-term") burst_then_terminate();
    if (mode == "line") line_then_work();
    if (mode == "drip") drip();
    if (mode == "signalled-exit" && argc > 2) signalled(std::atoi(argv[2]), false);
    if (mode == "signalled-fault" && argc > 2) signalled(std::atoi(argv[2]), true);
    ExitProcess(static_cast<UINT>(status));
}
