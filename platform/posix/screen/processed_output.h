// Console text written the way a console writes processed output: at the
// cursor, in the screen's attribute, with carriage return, line feed (which
// also returns to the first column), backspace, bell and tab handled, wrapping
// at the end of a row and scrolling at the bottom.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/posix/screen/console_screen.h"

namespace posix_console {

void write_processed(ConsoleScreen& screen, const char16_t* text, std::size_t count,
                     std::uint16_t attr);

}  // namespace posix_console
