#include "platform/posix/line_ends.h"

#include "platform/posix/descriptors.h"

namespace platform::posix {

namespace {

// Per standard descriptor: its text ended with a carriage return not yet written.
bool carriage_return_waits[3];

}  // namespace

std::string unix_line_ends(int fd, std::string_view bytes, bool terminal) {
    bool unused = false;
    bool& waits = fd >= 0 && fd <= 2 && !terminal ? carriage_return_waits[fd] : unused;
    std::string out;
    out.reserve(bytes.size() + 1);
    for (char c : bytes) {
        if (waits && c != '\n') out += '\r';
        waits = c == '\r';
        if (!waits) out += c;
    }
    // Elsewhere nothing can wait.
    if (unused) out += '\r';
    return out;
}

void write_waiting_carriage_returns() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (!carriage_return_waits[fd]) continue;
        carriage_return_waits[fd] = false;
        write_all(fd, "\r", 1);
    }
}

}  // namespace platform::posix
