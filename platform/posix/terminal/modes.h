// The terminal modes the console needs, and putting back exactly what was
// there. The console mode: no echo, no canonical lines, carriage return not
// translated, no flow control (Ctrl+S and Ctrl+Q reach the program), output
// sent unprocessed; the interrupt, quit and suspend keys still raise their
// signals. The restore functions are safe in a signal handler.
#pragma once

#include <cstddef>

namespace posix_console {

// Saves the current modes of the standard input's and output's terminals.
void save_terminal_modes(int input_fd, int output_fd);

// Enters the console mode on the terminals whose modes were saved. The
// caller holds every signal off.
void enter_console_mode();

// Before the console mode is entered: how many bytes the input holds that
// went through the terminal's line mode turning Enter into a line feed.
std::size_t input_typed_in_line_mode();

// The kitty keyboard flags pushed at start-up, popped again on the way out.
// The caller holds every signal off.
void set_keyboard_flags_pushed(int flags);

// The start-up queries went out now; the first answer to them came in now:
// the way out waits for answers by the round trip between the two.
void note_start_queries_sent();
void note_start_answer();

// Answers to device-attributes queries now still to come (count > 0: more
// asked; < 0: some came in): the way out waits for them too, and its drain
// takes up all that are due.
void add_device_attributes_awaited(int count);

// Pops the keyboard flags, resets the colours, drains what the terminal still
// sends under its keyboard protocol (or in answer to the start-up queries) and
// puts back the saved modes; in the background it only notes that the
// terminal is no longer in the console mode.
void restore_terminal_modes();

// Whether the process is in the foreground process group of its terminals
// (true for a terminal that is not the controlling one). Outside it, the
// program leaves the terminal alone. Safe in a signal handler.
bool terminal_in_foreground();

// Back in the foreground after a stop: enters the console mode again and
// pushes the keyboard flags if they were popped.
void reenter_console_mode();

// The interrupt, quit and suspend characters of the saved modes (0: none).
struct SignalCharacters {
    char32_t interrupt;
    char32_t quit;
    char32_t suspend;
};
SignalCharacters signal_characters();

}  // namespace posix_console
