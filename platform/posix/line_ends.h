// The line ends of console text written to a descriptor that shows no
// console screen: Unix tools expect a line feed alone.
#pragma once

#include <string>
#include <string_view>

namespace platform::posix {

// Carriage return and line feed become a line feed. A carriage return that
// ends the text waits for the next text to the same standard descriptor,
// which tells whether a line feed follows; on other descriptors it is kept.
std::string unix_line_ends(int fd, std::string_view bytes);

// Writes the carriage returns still waiting for a next text: when the
// process ends, the last one is the output's last byte.
void write_waiting_carriage_returns();

}  // namespace platform::posix
