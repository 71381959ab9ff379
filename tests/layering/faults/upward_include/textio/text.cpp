// A text stream that reaches into the console device above it for a type and
// a constant: it links without the console, but the include is upward.
#include <cstdint>

#include "textio/text.h"
#include "console/crt.h"

platform::CONSOLE_CURSOR_INFO text_cursor;
std::uint16_t text_mode = CO80;
