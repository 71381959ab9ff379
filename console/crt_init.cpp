// Start-up of the console device: takes the visible window and the colours of
// the console as they are, then puts OUTPUT and INPUT on the device. Nothing
// on the screen is cleared or moved.
#include "console/crt_device.h"
#include "runtime/checks.h"

namespace {

std::uint32_t window_bound(platform::SHORT v) { return static_cast<std::uint32_t>(std::int32_t{v} + 1); }

}  // namespace

void CRT_init() {
    LASTMODE = CO80;
    platform::SetActiveWindow(0);

    const platform::HANDLE screen = platform::GetStdHandle(platform::STD_OUTPUT_HANDLE);
    // Both records are cleared first: where the standard output is no
    // console, the queries fail and the state takes the cleared values.
    CURSORINFO = {};
    platform::GetConsoleCursorInfo(screen, &CURSORINFO);
    SAVECURSORSIZE = static_cast<std::int32_t>(CURSORINFO.dwSize);
    CONSOLEINFO = {};
    device.console_screen = platform::GetConsoleScreenBufferInfo(screen, &CONSOLEINFO) != 0;
    device.output_is_device = platform::GetFileType(screen) == platform::FILE_TYPE_CHAR;
    platform::DWORD waiting = 0;
    const platform::HANDLE keys = platform::GetStdHandle(platform::STD_INPUT_HANDLE);
    device.console_keyboard = platform::GetNumberOfConsoleInputEvents(keys, &waiting) != 0;
    platform::DWORD mode = 0;
    constexpr platform::DWORD line_echo = platform::ENABLE_LINE_INPUT | platform::ENABLE_ECHO_INPUT;
    device.lines_echoed_by_input = !device.console_keyboard && device.output_is_device &&
                                   platform::GetConsoleMode(keys, &mode) != 0 && (mode & line_echo) == line_echo;
    device.scrolled_rows = 0;
    start_text_input();

    TEXTATTR = static_cast<std::uint8_t>(CONSOLEINFO.wAttributes);
    // The visible window, not the whole buffer, is the text window.
    WINDMINX = window_bound(CONSOLEINFO.srWindow.Left);
    WINDMINY = window_bound(CONSOLEINFO.srWindow.Top);
    WINDMAXX = window_bound(CONSOLEINFO.srWindow.Right);
    WINDMAXY = window_bound(CONSOLEINFO.srWindow.Bottom);
    WINDMAX = static_cast<std::uint16_t>((WINDMAXY - 1) * 256 + (WINDMAXX - 1));

    DOINGNUMCHARS = false;
    DOINGNUMCODE = 0;

    ASSIGNCRT(OUTPUT);
    REWRITE(OUTPUT);
    IOCHECK();
    OUTPUT.HANDLE = platform::GetStdHandle(platform::STD_OUTPUT_HANDLE);

    ASSIGNCRT(INPUT);
    RESET(INPUT);
    IOCHECK();
    INPUT.HANDLE = platform::GetStdHandle(platform::STD_INPUT_HANDLE);
}
