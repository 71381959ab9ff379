// The console screen operations on Windows: each forwards to kernel32/user32,
// translating between our records and the platform's field by field. The
// input side is in console_input.cpp.
#include "platform/platform.h"  // before windows.h, whose macros would clobber our constants

#include <windows.h>

#include <vector>

#include "platform/win32/gathered_attributes.h"

namespace platform {

namespace {

::COORD to_os(COORD c) { return ::COORD{c.X, c.Y}; }
COORD from_os(::COORD c) { return COORD{c.X, c.Y}; }
::SMALL_RECT to_os(const SMALL_RECT& r) { return ::SMALL_RECT{r.Left, r.Top, r.Right, r.Bottom}; }
SMALL_RECT from_os(const ::SMALL_RECT& r) { return SMALL_RECT{r.Left, r.Top, r.Right, r.Bottom}; }
::HANDLE to_os(HANDLE h) { return reinterpret_cast<::HANDLE>(h); }

// Attribute writes gathered into one call. The console device sets a run's
// attributes one cell at a time, right after writing the run's characters,
// and each call is a round trip to the console (under wine also a redraw of
// the cell on the terminal). Writes to cells that follow one another, within
// the cells that the last character write filled, are gathered and sent as
// one call before any other console operation: every cell ends as the single
// calls would leave it. A gathered write reports success: the console has
// just taken the characters of those very cells.
struct Gathered {
    ::HANDLE handle = nullptr;
    ::SHORT width = 0;  // of that handle's buffer, from its last query
    // The cells of the last character write, within the row it began in.
    bool written = false;
    ::SHORT row = 0;
    ::SHORT written_from = 0;
    ::SHORT written_to = 0;
    // The attributes gathered, for the cells from column `from` of that row on.
    ::SHORT from = 0;
    ::DWORD count = 0;
    ::WORD attributes[256] = {};
};

Gathered gathered;

// Takes a write of n attributes at `at` into the gathered ones, if it adjoins them.
bool gather(::HANDLE h, const WORD* attributes, ::DWORD n, ::COORD at) {
    Gathered& g = gathered;
    if (!g.written || h != g.handle || at.Y != g.row || n > 256 - g.count) return false;
    if (at.X < g.written_from || at.X + static_cast<::LONG>(n) > g.written_to) return false;
    if (g.count > 0 && at.X != g.from + static_cast<::LONG>(g.count)) return false;
    if (g.count == 0) g.from = at.X;
    for (::DWORD i = 0; i < n; ++i) g.attributes[g.count + i] = attributes[i];
    g.count += n;
    return true;
}

}  // namespace

void send_gathered_attributes() {
    Gathered& g = gathered;
    g.written = false;
    if (g.count == 0) return;
    ::DWORD done = 0;
    ::WriteConsoleOutputAttribute(g.handle, g.attributes, g.count, ::COORD{g.from, g.row}, &done);
    g.count = 0;
}

BOOL GetConsoleScreenBufferInfo(HANDLE hConsoleOutput, CONSOLE_SCREEN_BUFFER_INFO* lpInfo) {
    send_gathered_attributes();
    ::CONSOLE_SCREEN_BUFFER_INFO os;
    if (!::GetConsoleScreenBufferInfo(to_os(hConsoleOutput), &os)) return 0;
    gathered.handle = to_os(hConsoleOutput);
    gathered.width = os.dwSize.X;
    *lpInfo = CONSOLE_SCREEN_BUFFER_INFO{from_os(os.dwSize), from_os(os.dwCursorPosition),
                                         os.wAttributes, from_os(os.srWindow),
                                         from_os(os.dwMaximumWindowSize)};
    return 1;
}

BOOL GetConsoleCursorInfo(HANDLE hConsoleOutput, CONSOLE_CURSOR_INFO* lpInfo) {
    send_gathered_attributes();
    ::CONSOLE_CURSOR_INFO os;
    if (!::GetConsoleCursorInfo(to_os(hConsoleOutput), &os)) return 0;
    *lpInfo = CONSOLE_CURSOR_INFO{os.dwSize, os.bVisible};
    return 1;
}

BOOL SetConsoleCursorPosition(HANDLE hConsoleOutput, COORD dwCursorPosition) {
    send_gathered_attributes();
    return ::SetConsoleCursorPosition(to_os(hConsoleOutput), to_os(dwCursorPosition));
}

BOOL FillConsoleOutputAttribute(HANDLE hConsoleOutput, WORD wAttribute, DWORD nLength,
                                COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten) {
    send_gathered_attributes();
    ::DWORD done = 0;
    const ::BOOL ok = ::FillConsoleOutputAttribute(to_os(hConsoleOutput), wAttribute, nLength,
                                                   to_os(dwWriteCoord), &done);
    *lpNumberOfAttrsWritten = done;
    return ok;
}

BOOL FillConsoleOutputCharacterA(HANDLE hConsoleOutput, char cCharacter, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten) {
    send_gathered_attributes();
    ::DWORD done = 0;
    const ::BOOL ok = ::FillConsoleOutputCharacterA(to_os(hConsoleOutput), cCharacter, nLength,
                                                    to_os(dwWriteCoord), &done);
    *lpNumberOfCharsWritten = done;
    return ok;
}

BOOL WriteConsoleOutputCharacterW(HANDLE hConsoleOutput, const WCHAR* lpCharacter, DWORD nLength,
                                  COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten) {
    send_gathered_attributes();
    ::DWORD done = 0;
    const ::HANDLE h = to_os(hConsoleOutput);
    const ::BOOL ok = ::WriteConsoleOutputCharacterW(h, reinterpret_cast<const wchar_t*>(lpCharacter),
                                                     nLength, to_os(dwWriteCoord), &done);
    *lpNumberOfCharsWritten = done;
    // Only on the buffer last queried, whose width tells where its row ends.
    Gathered& g = gathered;
    if (ok && h == g.handle && dwWriteCoord.X >= 0 && dwWriteCoord.X < g.width) {
        g.written = true;
        g.row = dwWriteCoord.Y;
        g.written_from = dwWriteCoord.X;
        const ::LONG end = dwWriteCoord.X + static_cast<::LONG>(done < 0x8000 ? done : 0x8000);
        g.written_to = static_cast<::SHORT>(end < g.width ? end : g.width);
    }
    return ok;
}

BOOL WriteConsoleOutputAttribute(HANDLE hConsoleOutput, const WORD* lpAttribute, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten) {
    if (gather(to_os(hConsoleOutput), lpAttribute, nLength, to_os(dwWriteCoord))) {
        *lpNumberOfAttrsWritten = nLength;
        return 1;
    }
    send_gathered_attributes();
    ::DWORD done = 0;
    const ::BOOL ok = ::WriteConsoleOutputAttribute(to_os(hConsoleOutput), lpAttribute, nLength,
                                                    to_os(dwWriteCoord), &done);
    *lpNumberOfAttrsWritten = done;
    return ok;
}

BOOL ScrollConsoleScreenBufferA(HANDLE hConsoleOutput, const SMALL_RECT* lpScrollRectangle,
                                const SMALL_RECT* lpClipRectangle, COORD dwDestinationOrigin,
                                const CHAR_INFO* lpFill) {
    send_gathered_attributes();
    const ::SMALL_RECT scroll = to_os(*lpScrollRectangle);
    ::SMALL_RECT clip = {};
    if (lpClipRectangle) clip = to_os(*lpClipRectangle);
    ::CHAR_INFO fill = {};
    fill.Char.AsciiChar = static_cast<char>(lpFill->UnicodeChar);
    fill.Attributes = lpFill->Attributes;
    return ::ScrollConsoleScreenBufferA(to_os(hConsoleOutput), &scroll,
                                        lpClipRectangle ? &clip : nullptr,
                                        to_os(dwDestinationOrigin), &fill);
}

BOOL ReadConsoleOutputW(HANDLE hConsoleOutput, CHAR_INFO* lpBuffer, COORD dwBufferSize,
                        COORD dwBufferCoord, SMALL_RECT* lpReadRegion) {
    send_gathered_attributes();
    const std::size_t cells = static_cast<std::size_t>(dwBufferSize.X > 0 ? dwBufferSize.X : 0) *
                              static_cast<std::size_t>(dwBufferSize.Y > 0 ? dwBufferSize.Y : 0);
    std::vector<::CHAR_INFO> os(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        os[i].Char.UnicodeChar = static_cast<wchar_t>(lpBuffer[i].UnicodeChar);
        os[i].Attributes = lpBuffer[i].Attributes;
    }
    ::SMALL_RECT region = to_os(*lpReadRegion);
    const ::BOOL ok = ::ReadConsoleOutputW(to_os(hConsoleOutput), os.data(), to_os(dwBufferSize),
                                           to_os(dwBufferCoord), &region);
    if (!ok) return 0;
    for (std::size_t i = 0; i < cells; ++i) {
        lpBuffer[i] = CHAR_INFO{static_cast<WCHAR>(os[i].Char.UnicodeChar), os[i].Attributes};
    }
    *lpReadRegion = from_os(region);
    return 1;
}

HWND SetActiveWindow(HWND hWnd) {
    send_gathered_attributes();
    return reinterpret_cast<HWND>(::SetActiveWindow(reinterpret_cast<::HWND>(hWnd)));
}

}  // namespace platform
