#include "platform/posix/descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::posix {

bool write_all(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n >= 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // A non-blocking descriptor that is full: wait until it drains.
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
    }
    return true;
}

bool write_all_within(int fd, const char* bytes, std::size_t count, int stall_ms) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    bool written = true;
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n >= 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        pollfd p{fd, POLLOUT, 0};
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || ::poll(&p, 1, stall_ms) == 0) {
            written = false;
            break;
        }
    }
    if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags);
    return written;
}

bool writable_now(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
}

bool same_terminal(int a, int b) {
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && sa.st_rdev == sb.st_rdev;
}

}  // namespace platform::posix
