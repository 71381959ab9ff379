#include "platform/posix/terminal/drain.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/descriptors.h"
#include "platform/posix/keys/terminal_answers.h"

namespace posix_console {

namespace {

// The wait goes in slices; a slice that took far longer than asked was
// spent stopped, and counts as asked.
constexpr long slice_ms = 20;

}  // namespace

long monotonic_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void drain_terminal_input(int input_fd, int output_fd, int answers_due, bool ask, long wait_ms) {
    static constexpr char query[] = "\x1b[c";
    if (ask && platform::posix::write_all_within(output_fd, query, sizeof query - 1, way_out_stall_ms)) ++answers_due;
    DeviceAttributesScanner scanner;
    long left = wait_ms;
    while (answers_due > 0 && left > 0) {
        const long slice = std::min(left, slice_ms);
        const long before = monotonic_ms();
        pollfd p{input_fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(slice));
        left -= std::min(monotonic_ms() - before, slice + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (ready > 0 && !(p.revents & POLLIN))) return;
        if (ready == 0) continue;
        // One byte at a time: what follows the answer is typed for the next
        // program and stays in the input.
        char byte;
        ssize_t n = read(input_fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        answers_due -= scanner.feed(&byte, 1);
    }
}

}  // namespace posix_console
