// The console screen operations over the terminal on the standard output: the
// screen buffer is the terminal's window, its cells are the screen model's.
// With the standard output not a terminal every operation fails.
#include <algorithm>

#include "platform/platform.h"
#include "platform/posix/last_error.h"
#include "platform/posix/terminal/terminal.h"

namespace platform {

namespace {

constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD cursor_size = 25;  // percent of the cell, as a console's default

using posix_console::Terminal;

// Whether the handle is the terminal that shows the screen. What the
// standard descriptors are is asked of the system once and the terminal's
// kind does not change, so the answer is kept: the console device makes a
// cell operation for every character it writes.
// (1 or 0 for the output and error handles, -1 before the first ask.)
signed char handle_shows_screen[3] = {0, -1, -1};

// The screen each handle shows, once found: the terminal keeps its screen to
// the end, so later operations take it from here instead of asking again.
posix_console::ConsoleScreen* shown_screen[3] = {};

posix_console::ConsoleScreen* known_screen(HANDLE h) { return h < 3 ? shown_screen[h] : nullptr; }

// The first ask for a handle, and every ask where no screen is shown (kept
// out of line, as the general attribute write below: the quick ways then
// need no registers saved).
[[gnu::noinline]] posix_console::ConsoleScreen* look_up_screen(HANDLE h) {
    if (h == 1 || h == 2) {
        signed char& shows = handle_shows_screen[h];
        if (shows < 0) shows = Terminal::shows_screen(static_cast<int>(h)) ? 1 : 0;
        if (shows != 0) shown_screen[h] = Terminal::console().screen();
        if (shown_screen[h] != nullptr) return shown_screen[h];
    }
    posix::set_last_error(ERROR_INVALID_HANDLE);
    return nullptr;
}

posix_console::ConsoleScreen* screen_of(HANDLE h) {
    if (posix_console::ConsoleScreen* s = known_screen(h)) return s;
    return look_up_screen(h);
}

BOOL invalid_parameter(DWORD* count) {
    if (count != nullptr) *count = 0;
    posix::set_last_error(ERROR_INVALID_PARAMETER);
    return 0;
}

WCHAR ansi_character(char c) {
    WCHAR w = u'?';
    if (static_cast<unsigned char>(c) < 0x80) return static_cast<WCHAR>(c);
    return MultiByteToWideChar(CP_ACP, 0, &c, 1, &w, 1) == 1 ? w : u'?';
}

// An operation on the cells from AT on, row after row: it returns the
// number of cells it did, which goes to COUNT. Where there is no screen or
// AT lies outside it, nothing is done, COUNT is 0 and the error is set.
template <typename Operation>
BOOL on_cells(HANDLE h, COORD at, DWORD* count, Operation operation) {
    posix_console::ConsoleScreen* s = screen_of(h);
    if (s == nullptr || !s->model.contains(at.X, at.Y)) return invalid_parameter(count);
    const std::size_t n = operation(s->model, at.X, at.Y);
    if (count != nullptr) *count = static_cast<DWORD>(n);
    return 1;
}

posix_console::Rect rect_of(const SMALL_RECT& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

}  // namespace

BOOL GetConsoleScreenBufferInfo(HANDLE hConsoleOutput, CONSOLE_SCREEN_BUFFER_INFO* lpInfo) {
    posix_console::ConsoleScreen* s = screen_of(hConsoleOutput);
    if (s == nullptr) return 0;
    const posix_console::ScreenModel& m = s->model;
    auto w = static_cast<SHORT>(m.width()), h = static_cast<SHORT>(m.height());
    lpInfo->dwSize = {w, h};
    lpInfo->dwCursorPosition = {static_cast<SHORT>(m.cursor_x), static_cast<SHORT>(m.cursor_y)};
    lpInfo->wAttributes = posix_console::default_attribute;
    // The part the terminal shows: all of it unless the terminal was resized.
    posix_console::Rect window = s->window();
    lpInfo->srWindow = {static_cast<SHORT>(window.left), static_cast<SHORT>(window.top),
                        static_cast<SHORT>(window.right), static_cast<SHORT>(window.bottom)};
    lpInfo->dwMaximumWindowSize = {w, h};
    return 1;
}

BOOL GetConsoleCursorInfo(HANDLE hConsoleOutput, CONSOLE_CURSOR_INFO* lpInfo) {
    if (screen_of(hConsoleOutput) == nullptr) return 0;
    lpInfo->dwSize = cursor_size;
    lpInfo->bVisible = 1;
    return 1;
}

BOOL SetConsoleCursorPosition(HANDLE hConsoleOutput, COORD dwCursorPosition) {
    posix_console::ConsoleScreen* s = screen_of(hConsoleOutput);
    if (s == nullptr) return 0;
    if (!s->model.contains(dwCursorPosition.X, dwCursorPosition.Y)) return invalid_parameter(nullptr);
    s->model.cursor_x = dwCursorPosition.X;
    s->model.cursor_y = dwCursorPosition.Y;
    // A shown cursor is where the terminal is brought up to date.
    Terminal::console().show_screen(Terminal::Moment::output);
    return 1;
}

using posix_console::ScreenModel;

BOOL FillConsoleOutputAttribute(HANDLE hConsoleOutput, WORD wAttribute, DWORD nLength,
                                COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten) {
    return on_cells(hConsoleOutput, dwWriteCoord, lpNumberOfAttrsWritten, [&](ScreenModel& m, int x, int y) {
        return m.fill_attribute(x, y, nLength, wAttribute);
    });
}

BOOL FillConsoleOutputCharacterA(HANDLE hConsoleOutput, char cCharacter, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten) {
    return on_cells(hConsoleOutput, dwWriteCoord, lpNumberOfCharsWritten, [&](ScreenModel& m, int x, int y) {
        return m.fill_character(x, y, nLength, ansi_character(cCharacter));
    });
}

BOOL WriteConsoleOutputCharacterW(HANDLE hConsoleOutput, const WCHAR* lpCharacter, DWORD nLength,
                                  COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten) {
    return on_cells(hConsoleOutput, dwWriteCoord, lpNumberOfCharsWritten, [&](ScreenModel& m, int x, int y) {
        return m.write_characters(x, y, lpCharacter, nLength);
    });
}

namespace {

[[gnu::noinline]] BOOL write_attributes(HANDLE h, const WORD* attributes, DWORD length, COORD at, DWORD* count) {
    return on_cells(h, at, count, [&](ScreenModel& m, int x, int y) { return m.write_attributes(x, y, attributes, length); });
}

}  // namespace

BOOL WriteConsoleOutputAttribute(HANDLE hConsoleOutput, const WORD* lpAttribute, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten) {
    // The console device sets the attribute of each cell of a run with a
    // call of its own, right after writing the run's characters: that call
    // is done here without any further call. Every other takes the general
    // way.
    posix_console::ConsoleScreen* s = known_screen(hConsoleOutput);
    if (s != nullptr && nLength == 1 && s->model.set_recent_attribute(dwWriteCoord.X, dwWriteCoord.Y, *lpAttribute)) {
        if (lpNumberOfAttrsWritten != nullptr) *lpNumberOfAttrsWritten = 1;
        return 1;
    }
    return write_attributes(hConsoleOutput, lpAttribute, nLength, dwWriteCoord, lpNumberOfAttrsWritten);
}

BOOL ScrollConsoleScreenBufferA(HANDLE hConsoleOutput, const SMALL_RECT* lpScrollRectangle,
                                const SMALL_RECT* lpClipRectangle, COORD dwDestinationOrigin,
                                const CHAR_INFO* lpFill) {
    posix_console::ConsoleScreen* s = screen_of(hConsoleOutput);
    if (s == nullptr || lpScrollRectangle == nullptr || lpFill == nullptr) return 0;
    posix_console::Rect clip{};
    if (lpClipRectangle != nullptr) clip = rect_of(*lpClipRectangle);
    // The fill of this 8-bit form is a character of the ANSI code page.
    posix_console::Cell fill{ansi_character(static_cast<char>(lpFill->UnicodeChar & 0xFF)), lpFill->Attributes};
    if (!s->scroll(rect_of(*lpScrollRectangle), lpClipRectangle != nullptr ? &clip : nullptr,
                   dwDestinationOrigin.X, dwDestinationOrigin.Y, fill))
        return invalid_parameter(nullptr);
    return 1;
}

BOOL ReadConsoleOutputW(HANDLE hConsoleOutput, CHAR_INFO* lpBuffer, COORD dwBufferSize,
                        COORD dwBufferCoord, SMALL_RECT* lpReadRegion) {
    posix_console::ConsoleScreen* s = screen_of(hConsoleOutput);
    if (s == nullptr) return 0;
    const posix_console::ScreenModel& m = s->model;
    // The region is cut to the screen buffer and to what fits in the
    // caller's buffer from its coordinate on; it reports what was read.
    int left = std::max<int>(lpReadRegion->Left, 0);
    int top = std::max<int>(lpReadRegion->Top, 0);
    int right = std::min<int>({lpReadRegion->Right, m.width() - 1,
                               lpReadRegion->Left + dwBufferSize.X - dwBufferCoord.X - 1});
    int bottom = std::min<int>({lpReadRegion->Bottom, m.height() - 1,
                                lpReadRegion->Top + dwBufferSize.Y - dwBufferCoord.Y - 1});
    if (left > right || top > bottom || dwBufferCoord.X < 0 || dwBufferCoord.Y < 0) return invalid_parameter(nullptr);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            int bx = dwBufferCoord.X + (x - lpReadRegion->Left);
            int by = dwBufferCoord.Y + (y - lpReadRegion->Top);
            const posix_console::Cell& c = m.at(x, y);
            lpBuffer[by * dwBufferSize.X + bx] = {c.ch, c.attr};
        }
    *lpReadRegion = {static_cast<SHORT>(left), static_cast<SHORT>(top), static_cast<SHORT>(right),
                     static_cast<SHORT>(bottom)};
    return 1;
}

// There is no window system behind a terminal: nothing to activate.
HWND SetActiveWindow(HWND) { return 0; }

}  // namespace platform
