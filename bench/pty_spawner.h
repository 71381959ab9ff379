// Starts programs in new pseudo-terminals from a small process of its own.
//
// A child's peak memory (ru_maxrss) counts the pages it had before exec,
// which are those of the process that forked it. Forked from a harness whose
// screens have grown, a small program would be charged the harness's memory.
// So the harness forks this spawner first, while it is still small, and asks
// it for each run: the spawner forks and execs the program on a new
// pseudo-terminal, passes the terminal's master side back, and later the
// program's wait status and resource usage.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <vector>

class PtySpawner {
public:
    struct Ended {
        int status;
        struct rusage usage;
    };

    // Forks the spawner; call before any large allocation.
    PtySpawner();
    ~PtySpawner();
    PtySpawner(const PtySpawner&) = delete;
    PtySpawner& operator=(const PtySpawner&) = delete;

    // Starts ARGV (ending with a null) in a terminal of COLS x ROWS; returns
    // the terminal's master side, which the caller closes.
    int start(const std::vector<char*>& argv, int cols, int rows);
    // Waits for the program started last to end, killing it first if KILL.
    Ended finish(bool kill);

private:
    int socket_ = -1;
    pid_t spawner_ = -1;
};
