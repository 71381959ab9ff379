// Processor time of massiv waiting 10 s at its first prompt, against the
// same wait of a program blocked in read (cat on the same kind of terminal),
// measured side by side in the same run from the scheduler's own account.
//
//   key_wait_cpu MASSIV
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/e2e/native/pty_session.h"

namespace {

constexpr int wait_seconds = 10;

// Nanoseconds the process has run on a processor.
double cpu_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = -1;
    in >> ns;
    return ns;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s massiv\n", argv[0]);
        return 2;
    }
    PtySession::Options program;
    program.argv = {argv[1]};
    PtySession massiv(program);
    PtySession::Options reference;
    reference.argv = {"/bin/cat"};
    PtySession cat(reference);
    if (!massiv.wait_for([&] { return massiv.row(0) == "Vvedi 1 element :>"; })) {
        std::fprintf(stderr, "no prompt\n");
        return 1;
    }
    usleep(200000);  // both settled in their waits
    double m0 = cpu_ns(massiv.program_pid()), c0 = cpu_ns(cat.program_pid());
    sleep(wait_seconds);
    double m1 = cpu_ns(massiv.program_pid()), c1 = cpu_ns(cat.program_pid());
    double m = (m1 - m0) / 1e6, c = (c1 - c0) / 1e6;
    std::printf("%d s at a prompt: massiv %.3f ms, cat blocked in read %.3f ms: %.3f ms more (target <= 2)\n",
                wait_seconds, m, c, m - c);
    massiv.signal(15);
    cat.signal(15);
    return 0;
}
