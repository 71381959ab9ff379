// Screen operations of the console device: cursor, window-relative moves,
// clearing, scrolling and character output with its control characters.
// Every screen operation asks for the standard output handle anew; platform
// results and counts are not looked at, so a failed console has no effect.
#include "console/crt_device.h"

namespace {

using platform::COORD;
using platform::DWORD;
using platform::SHORT;
using platform::WORD;

platform::HANDLE screen_handle() { return platform::GetStdHandle(platform::STD_OUTPUT_HANDLE); }

// A device coordinate (1-based) as the platform's 0-based 16-bit value.
SHORT to_platform(std::uint32_t v) { return static_cast<SHORT>(static_cast<std::uint16_t>(v - 1)); }

COORD cell(std::uint32_t x, std::uint32_t y) { return COORD{to_platform(x), to_platform(y)}; }

// A platform coordinate as a device coordinate: sign-extended, plus 1.
std::uint32_t from_platform(SHORT v) { return static_cast<std::uint32_t>(std::int32_t{v} + 1); }

}  // namespace

void GETSCREENCURSOR(std::uint32_t& X, std::uint32_t& Y) {
    // Cleared first: a failed query yields (1, 1).
    platform::CONSOLE_SCREEN_BUFFER_INFO info = {};
    platform::GetConsoleScreenBufferInfo(screen_handle(), &info);
    X = from_platform(info.dwCursorPosition.X);
    Y = from_platform(info.dwCursorPosition.Y);
}

void SETSCREENCURSOR(std::uint32_t X, std::uint32_t Y) {
    platform::SetConsoleCursorPosition(screen_handle(), cell(X, Y));
}

void GOTOXY(std::uint8_t X, std::uint8_t Y) { GOTOXY32(X, Y); }

void GOTOXY32(std::uint32_t X, std::uint32_t Y) {
    if (!device.console_screen) return;  // a transcript has no cursor
    const std::uint32_t width = WINDMAXX - WINDMINX + 1;
    const std::uint32_t height = WINDMAXY - WINDMINY + 1;
    if (X >= 1 && X <= width && Y >= 1 && Y <= height) {
        SETSCREENCURSOR(X + WINDMINX - 1, Y + WINDMINY - 1);
    }
}

void CLRSCR() {
    if (!device.console_screen) return;  // nothing to clear in a transcript
    const platform::HANDLE h = screen_handle();
    const DWORD width = WINDMAXX - WINDMINX + 1;
    DWORD done = 0;
    for (std::uint32_t row = WINDMINY; row <= WINDMAXY; ++row) {
        platform::FillConsoleOutputAttribute(h, TEXTATTR, width, cell(WINDMINX, row), &done);
        platform::FillConsoleOutputCharacterA(h, ' ', width, cell(WINDMINX, row), &done);
    }
    GOTOXY(1, 1);
}

void REMOVELINE(std::uint32_t Y) {
    const std::uint32_t row = Y + WINDMINY - 1;
    const platform::SMALL_RECT source = {to_platform(WINDMINX), to_platform(row + 1),
                                         to_platform(WINDMAXX), to_platform(WINDMAXY)};
    const platform::SMALL_RECT clip = {to_platform(WINDMINX), to_platform(row),
                                       to_platform(WINDMAXX), to_platform(WINDMAXY)};
    const platform::CHAR_INFO fill = {u' ', TEXTATTR};
    platform::ScrollConsoleScreenBufferA(screen_handle(), &source, &clip, cell(WINDMINX, row),
                                         &fill);
}

void wrap_and_scroll() {
    if (CURRX > WINDMAXX) {
        CURRX = WINDMINX;
        ++CURRY;
    }
    while (CURRY > WINDMAXY) {
        REMOVELINE(1);
        --CURRY;
        ++device.scrolled_rows;
    }
}

void WRITECHAR(WIDECHAR C) {
    switch (C) {
    case 7:  // bell: no sound, no cell
        break;
    case 8:  // backspace: the cell is not erased
        if (CURRX > WINDMINX) --CURRX;
        break;
    case 10:
        ++CURRY;
        break;
    case 13:
        CURRX = WINDMINX;
        break;
    default: {
        const platform::HANDLE h = screen_handle();
        const WORD attribute = TEXTATTR;
        DWORD done = 0;
        platform::WriteConsoleOutputCharacterW(h, &C, 1, cell(CURRX, CURRY), &done);
        platform::WriteConsoleOutputAttribute(h, &attribute, 1, cell(CURRX, CURRY), &done);
        ++CURRX;
        break;
    }
    }
    wrap_and_scroll();
}

void WRITESTR(std::u16string_view S) {
    const platform::HANDLE h = screen_handle();
    const WORD attribute = TEXTATTR;
    const auto length = static_cast<std::uint32_t>(S.size());
    const COORD first = cell(CURRX, CURRY);
    DWORD done = 0;
    platform::WriteConsoleOutputCharacterW(h, S.data(), length, first, &done);
    // The run's cells from the first on (the platform's calls leave CURRX
    // and CURRY alone).
    COORD at = first;
    for (std::uint32_t i = 0; i < length; ++i, ++at.X)
        platform::WriteConsoleOutputAttribute(h, &attribute, 1, at, &done);
    CURRX += length;
}
