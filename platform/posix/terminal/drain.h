// What a terminal still sends after the program stopped reading: the late
// key events of its keyboard protocol (the release of the key that ended the
// program) and the late answers to its queries. On the way out they are read
// and dropped, so that none reaches the next program as typed text.
#pragma once

namespace posix_console {

// Asks the terminal (output_fd) for its device attributes and discards its
// input (input_fd, in the console mode) up to the answer, and up to
// earlier_answers more answers to queries sent before, waiting at most about
// a tenth of a second. Safe in a signal handler.
void drain_terminal_input(int input_fd, int output_fd, int earlier_answers);

}  // namespace posix_console
