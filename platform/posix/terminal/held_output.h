// What the screen sends the terminal during a burst of console output, held
// for a moment: thousands of lines written one after another cost the
// terminal one write a millisecond instead of one a line, as cat's large
// writes do. Nothing stays unseen for longer: a timer sends what is held a
// millisecond after the first byte came, and every wait for input, every
// end and every signal that ends or stops the program sends it at once.
#pragma once

#include <signal.h>

#include <cstddef>

namespace posix_console {

// Takes the bytes for the terminal on fd; sends them at once where the timer
// cannot be had, or where they do not fit beside what is held.
void hold_output(int fd, const char* bytes, std::size_t count);

// Sends what is held now. Safe in a signal handler, where it sends nothing
// if the handler cut into the program's own use of what is held. With
// stall_ms, it gives up where the terminal takes nothing for that long
// (false then); -1 waits as long as it takes.
bool send_held_output(int stall_ms = -1);

// Forgets what is held: the terminal is to be drawn anew.
void drop_held_output();

// The timer's signal, and whether a signal is the timer's (the same signal
// sent by someone else is not, unless it comes while the timer runs). Output is held only once the signal's
// handler is in place (allowed).
int held_output_signal();
void allow_held_output();
bool is_held_output_timer(const siginfo_t* info);

// What the timer's signal does: sends what is held unless the terminal is
// not the program's now (the program is stopped, or in the background).
void on_held_output_timer();

}  // namespace posix_console
