#include "platform/posix/descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/deferred_signals.h"

namespace platform::posix {

namespace {

// Writes every byte; where the descriptor would block, waits for it up to
// stall_ms (-1: as long as it takes). False where it refused or gave up.
bool write_waiting(int fd, const char* bytes, std::size_t count, int stall_ms) {
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n >= 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // A wait with no end watches the signals taken at the waits too (a
        // bounded one ends soon enough for the way out to take them).
        pollfd p[2] = {{fd, POLLOUT, 0}, {stall_ms < 0 ? deferred_signals_fd() : -1, POLLIN, 0}};
        int ready = ::poll(p, 2, stall_ms);
        if (ready == 0 || (ready < 0 && errno != EINTR)) return false;
        if (ready > 0 && (p[1].revents & POLLIN)) honour_deferred_signals();
    }
    return true;
}

// What a standard descriptor is, once asked.
struct StandardDescriptor {
    volatile sig_atomic_t status_known = 0;
    int status_errno = 0;  // 0: the status below is the descriptor's
    struct stat status {};
    volatile sig_atomic_t terminal_known = 0;
    bool terminal = false;
    termios modes{};  // the terminal's, when first asked
    // The description of the same terminal writes go through (see
    // write_terminal_unblocked); -1: the descriptor's own.
    volatile int writer = -1;
};
StandardDescriptor standard[3];

bool is_standard(int fd) { return fd >= 0 && fd <= 2; }

int writer_of(int fd) { return is_standard(fd) && standard[fd].writer >= 0 ? standard[fd].writer : fd; }

}  // namespace

bool is_terminal(int fd) {
    if (!is_standard(fd)) return ::isatty(fd) != 0;
    StandardDescriptor& d = standard[fd];
    if (!d.terminal_known) {
        // The status is asked for anyway. Only a character device can be a
        // terminal; the standard input's terminal, where it is the same
        // device, answers for the others. Else what isatty asks, keeping the
        // modes it reads.
        struct stat status;
        if (!file_status(fd, status) || !S_ISCHR(status.st_mode)) {
            d.terminal = false;
        } else if (fd != 0 && is_terminal(0) && same_terminal(0, fd)) {
            d.terminal = true;
            d.modes = standard[0].modes;
        } else {
            d.terminal = ::tcgetattr(fd, &d.modes) == 0;
        }
        d.terminal_known = 1;
    }
    return d.terminal;
}

bool first_terminal_modes(int fd, termios& modes) {
    if (!is_standard(fd) || !is_terminal(fd)) return false;
    modes = standard[fd].modes;
    return true;
}

bool file_status(int fd, struct stat& status) {
    if (!is_standard(fd)) return ::fstat(fd, &status) == 0;
    StandardDescriptor& d = standard[fd];
    if (!d.status_known) {
        d.status_errno = ::fstat(fd, &d.status) == 0 ? 0 : errno;
        d.status_known = 1;
    }
    if (d.status_errno != 0) {
        errno = d.status_errno;
        return false;
    }
    status = d.status;
    return true;
}

bool write_all(int fd, const char* bytes, std::size_t count) {
    return write_waiting(writer_of(fd), bytes, count, -1);
}

bool write_all_within(int fd, const char* bytes, std::size_t count, int stall_ms) {
    // The program's own description of the terminal never blocks.
    if (const int writer = writer_of(fd); writer != fd) return write_waiting(writer, bytes, count, stall_ms);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const bool written = write_waiting(fd, bytes, count, stall_ms);
    if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags);
    return written;
}

bool writable_now(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
}

bool same_terminal(int a, int b) {
    struct stat sa, sb;
    return file_status(a, sa) && file_status(b, sb) && S_ISCHR(sa.st_mode) && sa.st_rdev == sb.st_rdev;
}

bool write_terminal_unblocked(int fd) {
    struct stat status;
    if (!is_standard(fd) || !is_terminal(fd) || !file_status(fd, status)) return false;
    if (standard[fd].writer >= 0) return true;
    // Opening /dev/ptmx anew would make another terminal.
    if (major(status.st_rdev) == 5 && minor(status.st_rdev) == 2) return false;
    char path[] = "/proc/self/fd/0";
    path[sizeof path - 2] = static_cast<char>('0' + fd);
    standard[fd].writer = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return standard[fd].writer >= 0;
}

}  // namespace platform::posix
