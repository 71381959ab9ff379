#include "platform/posix/terminal/row_end.h"

#include <signal.h>

#include "platform/posix/descriptors.h"

namespace posix_console {

namespace {

// Read by a signal handler: the descriptor, -1 where no row is to be ended.
volatile sig_atomic_t inside_row_on = -1;

}  // namespace

void note_cursor_column(int fd, int column) { inside_row_on = column != 0 ? fd : -1; }

void forget_cursor_column() { inside_row_on = -1; }

void end_the_cursors_row(int stall_ms) {
    int fd = inside_row_on;
    inside_row_on = -1;
    // The console mode sends output unprocessed: both characters.
    if (fd >= 0) platform::posix::write_all_within(fd, "\r\n", 2, stall_ms);
}

}  // namespace posix_console
