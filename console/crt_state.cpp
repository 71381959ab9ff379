// The console device's state: text window, output position, text attribute,
// what start-up read from the console, and the device's own record. Values
// before start-up are those of an 80x25 colour text screen that has not been
// looked at yet.
#include "console/crt_device.h"

namespace {

constexpr std::uint16_t WINDMAX_80X25 = (24 << 8) | 79;

}  // namespace

std::uint32_t WINDMINX = 0;
std::uint32_t WINDMINY = 0;
std::uint32_t WINDMAXX = 0;
std::uint32_t WINDMAXY = 0;
std::uint32_t CURRX = 0;
std::uint32_t CURRY = 0;
std::uint8_t TEXTATTR = 7;
std::uint16_t LASTMODE = CO80;
std::uint16_t WINDMAX = WINDMAX_80X25;
std::int32_t SAVECURSORSIZE = 0;
platform::CONSOLE_CURSOR_INFO CURSORINFO = {};
platform::CONSOLE_SCREEN_BUFFER_INFO CONSOLEINFO = {};

ConsoleDevice device;

void reset_console_state() {
    WINDMINX = WINDMINY = WINDMAXX = WINDMAXY = 0;
    CURRX = CURRY = 0;
    TEXTATTR = 7;
    LASTMODE = CO80;
    WINDMAX = WINDMAX_80X25;
    SAVECURSORSIZE = 0;
    CURSORINFO = {};
    CONSOLEINFO = {};
    device = {};
    SCANCODE = 0;
    SPECIALKEY = false;
    DOINGNUMCHARS = false;
    DOINGNUMCODE = 0;
    CHECKEOF = false;
    start_text_input();
}
