// The console device's state: text window, output position, text attribute
// and what start-up read from the console. Values before start-up are those
// of an 80x25 colour text screen that has not been looked at yet.
#include "console/crt_device.h"

std::uint32_t WINDMINX = 0;
std::uint32_t WINDMINY = 0;
std::uint32_t WINDMAXX = 0;
std::uint32_t WINDMAXY = 0;
std::uint32_t CURRX = 0;
std::uint32_t CURRY = 0;
std::uint8_t TEXTATTR = 7;
std::uint16_t LASTMODE = CO80;
std::uint16_t WINDMAX = (24 << 8) | 79;
std::int32_t SAVECURSORSIZE = 0;
platform::CONSOLE_CURSOR_INFO CURSORINFO = {};
platform::CONSOLE_SCREEN_BUFFER_INFO CONSOLEINFO = {};

// Until start-up has looked, the device takes the standard handles for a
// console's.
bool console_screen = true;
bool output_is_device = true;
bool console_keyboard = true;
bool lines_echoed_by_input = false;
std::uint32_t scrolled_rows = 0;
