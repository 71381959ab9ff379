// The line ends of console text written to a descriptor that shows no
// console screen: Unix tools expect a line feed alone, and so does a
// terminal without cursor addressing, whose output modes make of it the line
// end the terminal wants (a carriage return and line feed as sent reached it
// as two carriage returns and a line feed).
#pragma once

#include <string>
#include <string_view>

namespace platform::posix {

// Carriage return and line feed become a line feed. A carriage return that
// ends the text of a file or a pipe waits for the next text to the same
// standard descriptor, which tells whether a line feed follows; on a
// terminal (which shows where its cursor is now) and on other descriptors it
// is kept.
std::string unix_line_ends(int fd, std::string_view bytes, bool terminal);

// Writes the carriage returns still waiting for a next text: when the
// process ends, the last one is the output's last byte.
void write_waiting_carriage_returns();

}  // namespace platform::posix
