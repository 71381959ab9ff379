// The terminal behind the posix backend's console, for the backend's other
// files: the console text write and read on a terminal go through the same
// screen model as the console operations, and the process end puts the
// terminal back as it was found.
#pragma once

#include <cstddef>

// Whether the terminal says it has no cursor addressing (TERM=dumb): it gets
// plain text, as a file does, and no escape sequences.
bool posix_terminal_is_dumb();

// Whether a descriptor is the terminal the console screen is shown on (the
// standard output's terminal, or the same terminal on another descriptor).
bool posix_terminal_is_console(int fd);

// Processed output at the console cursor: carriage return, line feed, tab,
// backspace and bell handled, wrapping and scrolling; shown at once.
bool posix_terminal_write(const char16_t* text, std::size_t count);

// Whether the standard input is a terminal in the console's key mode.
bool posix_terminal_reads_keys(int fd);

// One line typed at the console cursor with echo (Backspace edits, Enter ends
// it with carriage return and line feed), delivered in parts if it does not
// fit. Returns the number of characters, 0 once the input has ended.
std::size_t posix_terminal_read(char16_t* buffer, std::size_t capacity);

// Shows what is still pending and puts the terminal back exactly as it was
// found: modes, keyboard protocol, colours. Called on every normal way out;
// does nothing when the console never started.
void posix_terminal_finish();
