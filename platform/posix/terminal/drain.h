// What a terminal still sends after the program stopped reading: the late
// key events of its keyboard protocol (the release of the key that ended the
// program) and the late answers to its queries. On the way out they are read
// and dropped, so that none reaches the next program as typed text.
#pragma once

namespace posix_console {

// On the way out, a terminal that takes no output for this long (its output
// stopped, or not read) gets no more: the program ends all the same.
constexpr int way_out_stall_ms = 500;

// The monotonic clock in milliseconds. Safe in a signal handler.
long monotonic_ms();

// Reads and drops the terminal's input (input_fd, in the console mode) up to
// the last of the answers still due: answers_due answers to device-attributes
// queries sent before and, with ask, the answer to one sent now on
// output_fd, which the terminal sends after everything it sent before. Gives
// up after wait_ms of waiting; time spent stopped (SIGSTOP) does not count.
// What follows the last answer stays for the next program. Safe in a signal
// handler.
void drain_terminal_input(int input_fd, int output_fd, int answers_due, bool ask, long wait_ms);

}  // namespace posix_console
