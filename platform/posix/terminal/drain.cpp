#include "platform/posix/terminal/drain.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/descriptors.h"
#include "platform/posix/keys/terminal_answers.h"

namespace posix_console {

namespace {

// Long enough for a terminal across a slow link to answer, short enough not
// to be noticed where none does.
constexpr long drain_wait_ms = 100;

long now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

void drain_terminal_input(int input_fd, int output_fd, int earlier_answers) {
    static constexpr char query[] = "\x1b[c";
    if (!platform::posix::write_all(output_fd, query, sizeof query - 1)) return;
    int due = 1 + earlier_answers;
    DeviceAttributesScanner scanner;
    long deadline = now_ms() + drain_wait_ms;
    while (due > 0) {
        long left = deadline - now_ms();
        if (left <= 0) return;
        pollfd p{input_fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) return;
        // One byte at a time: what follows the answer is typed for the next
        // program and stays in the input.
        char byte;
        ssize_t n = read(input_fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        due -= scanner.feed(&byte, 1);
    }
}

}  // namespace posix_console
