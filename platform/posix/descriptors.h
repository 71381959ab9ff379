// Writing to a file descriptor and asking what it is, for the files and the
// terminal alike.
#pragma once

#include <cstddef>

namespace platform::posix {

// Writes every byte, going on after a partial write or an interruption; on a
// descriptor that would block it waits until it takes bytes again. False,
// with errno set, when the descriptor refuses. Safe in a signal handler.
bool write_all(int fd, const char* bytes, std::size_t count);

// Whether two descriptors are the same terminal (or character device).
bool same_terminal(int a, int b);

}  // namespace platform::posix
