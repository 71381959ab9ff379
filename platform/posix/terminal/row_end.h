// On the way out the shell's next text starts on a row of its own: where the
// program leaves the terminal's cursor inside a row (Ctrl+C at a prompt), the
// row is ended, as interactive programs do; where the cursor stands at a
// row's start (after the dialogue's last line) nothing is added.
#pragma once

namespace posix_console {

// Where the terminal's cursor stands once what is held for it is sent: the
// console screen on fd, its cursor in column (0 at a row's start).
void note_cursor_column(int fd, int column);

// The terminal was given back without the program's end (a stop): its rows
// are the shell's to end now. The next render notes the column again.
void forget_cursor_column();

// On the way out, after what is held was sent: a line end where the cursor
// stands inside a row, once; given up where the terminal takes nothing for
// stall_ms. Safe in a signal handler.
void end_the_cursors_row(int stall_ms);

}  // namespace posix_console
