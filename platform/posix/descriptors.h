// Writing to a file descriptor and asking what it is, for the files and the
// terminal alike.
#pragma once

#include <sys/stat.h>
#include <termios.h>

#include <cstddef>

namespace platform::posix {

// Writes every byte, going on after a partial write or an interruption; on a
// descriptor that would block it waits until it takes bytes again. False,
// with errno set, when the descriptor refuses. Safe in a signal handler.
bool write_all(int fd, const char* bytes, std::size_t count);

// The same, except that it gives up where the descriptor takes nothing for
// stall_ms (a terminal whose output is stopped, or that does not read): the
// descriptor is non-blocking meanwhile. False when it gave up or the
// descriptor refused. Safe in a signal handler.
bool write_all_within(int fd, const char* bytes, std::size_t count, int stall_ms);

// From now on the writes to a standard descriptor that is a terminal go
// through a description of that terminal the program opens for itself,
// without blocking: a write the terminal does not take (its output stopped)
// waits in a poll that also watches the signals taken at the waits
// (deferred_signals.h). The standard descriptor's own description, shared
// with the shell, keeps its flags. Where the terminal cannot be opened anew
// (no /proc, another user's terminal), nothing changes and it returns false.
bool write_terminal_unblocked(int fd);

// Whether a write to the descriptor would take bytes at once. Safe in a
// signal handler.
bool writable_now(int fd);

// What a descriptor is. Nothing in the program redirects its standard
// descriptors, so for those the system is asked once and the answer kept
// (the console operations ask at every call); others are asked every time.
// Safe in a signal handler.

// Whether the descriptor is a terminal (isatty).
bool is_terminal(int fd);

// A standard descriptor's terminal modes as is_terminal found them when it
// first asked (the answer is read with the modes). False for any other
// descriptor and where there is no terminal.
bool first_terminal_modes(int fd, termios& modes);

// The descriptor's status (fstat); false, with errno set, where it has none.
bool file_status(int fd, struct stat& status);

// Whether two descriptors are the same terminal (or character device).
bool same_terminal(int a, int b);

}  // namespace platform::posix
