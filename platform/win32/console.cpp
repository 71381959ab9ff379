// The console screen operations on Windows: each forwards to kernel32/user32,
// translating between our records and the platform's field by field. Runs of
// attribute writes and fills are gathered into fewer calls, and whatever is
// gathered goes out before any other operation (gathered_output.h). The
// input side is in console_input.cpp.
#include "platform/platform.h"  // before windows.h, whose macros would clobber our constants

#include <windows.h>

#include <vector>

#include "platform/win32/gathered_output.h"

namespace platform {

namespace {

::COORD to_os(COORD c) { return ::COORD{c.X, c.Y}; }
// The two sets of records share their names, so a leading :: always means the system's type and a
// bare name means this namespace's own.
COORD from_os(::COORD c) { return COORD{c.X, c.Y}; }
::SMALL_RECT to_os(const SMALL_RECT& r) { return ::SMALL_RECT{r.Left, r.Top, r.Right, r.Bottom}; }
// Right and Bottom are inclusive on both sides and are copied unchanged: Left 0 with Right 79
// spans 80 columns.
SMALL_RECT from_os(const ::SMALL_RECT& r) { return SMALL_RECT{r.Left, r.Top, r.Right, r.Bottom}; }
::HANDLE to_os(HANDLE h) { return reinterpret_cast<::HANDLE>(h); }

}  // namespace

BOOL GetConsoleScreenBufferInfo(HANDLE hConsoleOutput, CONSOLE_SCREEN_BUFFER_INFO* lpInfo) {
    send_gathered_output();
    ::CONSOLE_SCREEN_BUFFER_INFO os;
    // The system fills a local record, so a failed query leaves the caller's record as it was.
    if (!::GetConsoleScreenBufferInfo(to_os(hConsoleOutput), &os)) return 0;
    // A fresh size is passed on to the gathering code, under the same system handle that the fills
    // and attribute writes use.
    note_buffer_size(to_os(hConsoleOutput), os.dwSize);
    *lpInfo = CONSOLE_SCREEN_BUFFER_INFO{from_os(os.dwSize), from_os(os.dwCursorPosition),
                                         os.wAttributes, from_os(os.srWindow),
                                         from_os(os.dwMaximumWindowSize)};
    return 1;
}

BOOL GetConsoleCursorInfo(HANDLE hConsoleOutput, CONSOLE_CURSOR_INFO* lpInfo) {
    send_gathered_output();
    ::CONSOLE_CURSOR_INFO os;
    if (!::GetConsoleCursorInfo(to_os(hConsoleOutput), &os)) return 0;
    *lpInfo = CONSOLE_CURSOR_INFO{os.dwSize, os.bVisible};
    return 1;
}

BOOL SetConsoleCursorPosition(HANDLE hConsoleOutput, COORD dwCursorPosition) {
    send_gathered_output();
    return ::SetConsoleCursorPosition(to_os(hConsoleOutput), to_os(dwCursorPosition));
}

BOOL FillConsoleOutputAttribute(HANDLE hConsoleOutput, WORD wAttribute, DWORD nLength,
                                COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten) {
    const ::HANDLE h = to_os(hConsoleOutput);
    // Once the fill is gathered the caller is told at once that it succeeded in full: 80 cells
    // asked for are reported as 80, with no system call made here.
    if (gather_fill(Plane::attributes, h, wAttribute, nLength, to_os(dwWriteCoord))) {
        *lpNumberOfAttrsWritten = nLength;
        return 1;
    }
    send_before_fill(Plane::attributes);
    ::DWORD done = 0;
    const ::BOOL ok = ::FillConsoleOutputAttribute(h, wAttribute, nLength, to_os(dwWriteCoord), &done);
    // What is noted is the count the system reports, not the count asked for: a fill of 80 with 30
    // cells left in the buffer is noted as 30, and a failed one as 0.
    note_fill(Plane::attributes, h, wAttribute, to_os(dwWriteCoord), ok ? done : 0);
    *lpNumberOfAttrsWritten = done;
    return ok;
}

BOOL FillConsoleOutputCharacterA(HANDLE hConsoleOutput, char cCharacter, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten) {
    const ::HANDLE h = to_os(hConsoleOutput);
    // Going through unsigned char keeps the upper half of the code page positive: where char is
    // signed, 0xC4 would otherwise widen to 0xFFC4 instead of 0x00C4.
    const auto value = static_cast<::WORD>(static_cast<unsigned char>(cCharacter));
    if (gather_fill(Plane::characters, h, value, nLength, to_os(dwWriteCoord))) {
        *lpNumberOfCharsWritten = nLength;
        return 1;
    }
    send_before_fill(Plane::characters);
    ::DWORD done = 0;
    const ::BOOL ok = ::FillConsoleOutputCharacterA(h, cCharacter, nLength, to_os(dwWriteCoord), &done);
    note_fill(Plane::characters, h, value, to_os(dwWriteCoord), ok ? done : 0);
    *lpNumberOfCharsWritten = done;
    return ok;
}

BOOL WriteConsoleOutputCharacterW(HANDLE hConsoleOutput, const WCHAR* lpCharacter, DWORD nLength,
                                  COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten) {
    send_gathered_output();
    ::DWORD done = 0;
    const ::HANDLE h = to_os(hConsoleOutput);
    // Only the pointer's type changes here; the characters are neither converted nor copied.
    const ::BOOL ok = ::WriteConsoleOutputCharacterW(h, reinterpret_cast<const wchar_t*>(lpCharacter),
                                                     nLength, to_os(dwWriteCoord), &done);
    *lpNumberOfCharsWritten = done;
    // A failed write is not noted, and a short one counts only for the cells it reached.
    if (ok) note_characters_written(h, to_os(dwWriteCoord), done);
    return ok;
}

BOOL WriteConsoleOutputAttribute(HANDLE hConsoleOutput, const WORD* lpAttribute, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten) {
    if (gather_attributes(to_os(hConsoleOutput), lpAttribute, nLength, to_os(dwWriteCoord))) {
        *lpNumberOfAttrsWritten = nLength;
        return 1;
    }
    // The write was not taken for gathering, so earlier output has to go out first to keep the
    // caller's order.
    send_gathered_output();
    ::DWORD done = 0;
    const ::BOOL ok = ::WriteConsoleOutputAttribute(to_os(hConsoleOutput), lpAttribute, nLength,
                                                    to_os(dwWriteCoord), &done);
    *lpNumberOfAttrsWritten = done;
    return ok;
}

BOOL ScrollConsoleScreenBufferA(HANDLE hConsoleOutput, const SMALL_RECT* lpScrollRectangle,
                                const SMALL_RECT* lpClipRectangle, COORD dwDestinationOrigin,
                                const CHAR_INFO* lpFill) {
    send_gathered_output();
    // The scroll rectangle and the fill are read without a check, so both must be given; only the
    // clip rectangle may be null.
    const ::SMALL_RECT scroll = to_os(*lpScrollRectangle);
    ::SMALL_RECT clip = {};
    if (lpClipRectangle) clip = to_os(*lpClipRectangle);
    ::CHAR_INFO fill = {};
    // The A form of the call reads the one-byte member of the union, so the fill character has to
    // fit a byte: a blank, 0x0020, goes through as 0x20.
    fill.Char.AsciiChar = static_cast<char>(lpFill->UnicodeChar);
    fill.Attributes = lpFill->Attributes;
    // Without a clip rectangle the call must get null: the zeroed one has inclusive edges and
    // would confine the scroll to the top left cell.
    return ::ScrollConsoleScreenBufferA(to_os(hConsoleOutput), &scroll,
                                        lpClipRectangle ? &clip : nullptr,
                                        to_os(dwDestinationOrigin), &fill);
}

BOOL ReadConsoleOutputW(HANDLE hConsoleOutput, CHAR_INFO* lpBuffer, COORD dwBufferSize,
                        COORD dwBufferCoord, SMALL_RECT* lpReadRegion) {
    send_gathered_output();
    // A negative or zero dimension counts as no cells; 80 by 25 gives 2000.
    const std::size_t cells = static_cast<std::size_t>(dwBufferSize.X > 0 ? dwBufferSize.X : 0) *
                              static_cast<std::size_t>(dwBufferSize.Y > 0 ? dwBufferSize.Y : 0);
    std::vector<::CHAR_INFO> os(cells);
    // The caller's cells go in first because all of them are copied back: reading a 10 by 5 region
    // into an 80 by 25 buffer changes 50 cells, and the other 1950 return with their old values.
    for (std::size_t i = 0; i < cells; ++i) {
        os[i].Char.UnicodeChar = static_cast<wchar_t>(lpBuffer[i].UnicodeChar);
        os[i].Attributes = lpBuffer[i].Attributes;
    }
    ::SMALL_RECT region = to_os(*lpReadRegion);
    const ::BOOL ok = ::ReadConsoleOutputW(to_os(hConsoleOutput), os.data(), to_os(dwBufferSize),
                                           to_os(dwBufferCoord), &region);
    // On failure neither the caller's buffer nor its region has been changed.
    if (!ok) return 0;
    for (std::size_t i = 0; i < cells; ++i) {
        lpBuffer[i] = CHAR_INFO{static_cast<WCHAR>(os[i].Char.UnicodeChar), os[i].Attributes};
    }
    *lpReadRegion = from_os(region);
    return 1;
}

HWND SetActiveWindow(HWND hWnd) {
    send_gathered_output();
    // The result is the window that was active before, not a success flag.
    return reinterpret_cast<HWND>(::SetActiveWindow(reinterpret_cast<::HWND>(hWnd)));
}

}  // namespace platform
