// The own process: its identity and a read of its memory that fails, rather
// than faults, where the memory cannot be read. Safe to use in a signal
// handler.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/last_error.h"

namespace platform {

namespace {

constexpr HANDLE current_process = ~HANDLE{0};  // the pseudo-handle, as on Windows
constexpr DWORD ERROR_PARTIAL_COPY = 299;
constexpr DWORD ERROR_NOACCESS = 998;

// The kernel copies from our address space for a pipe write and reports an
// unreadable address instead of faulting. Used where process_vm_readv is not
// allowed (some sandboxes forbid it).
std::size_t read_through_pipe(const unsigned char* from, unsigned char* to, std::size_t count) {
    static int pipe_ends[2] = {-1, -1};
    if (pipe_ends[0] < 0 && ::pipe2(pipe_ends, O_CLOEXEC) != 0) return 0;
    std::size_t done = 0;
    while (done < count) {
        std::size_t piece = count - done < 4096 ? count - done : 4096;  // well below the pipe's capacity
        ssize_t written = ::write(pipe_ends[1], from + done, piece);
        if (written <= 0) break;
        ssize_t got = ::read(pipe_ends[0], to + done, static_cast<std::size_t>(written));
        if (got != written) break;
        done += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(written) < piece) break;
    }
    return done;
}

std::size_t read_own_memory(const void* from, void* to, std::size_t count) {
    iovec local{to, count};
    iovec remote{const_cast<void*>(from), count};
    ssize_t got = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EFAULT) return 0;
    return read_through_pipe(static_cast<const unsigned char*>(from), static_cast<unsigned char*>(to), count);
}

}  // namespace

HANDLE GetCurrentProcess() { return current_process; }

BOOL ReadProcessMemory(HANDLE hProcess, const void* lpBaseAddress, void* lpBuffer, std::size_t nSize,
                       std::size_t* lpNumberOfBytesRead) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    if (hProcess != current_process && hProcess != static_cast<HANDLE>(::getpid())) {
        posix::set_last_error(ERROR_INVALID_HANDLE);
        return 0;
    }
    int saved_errno = errno;  // may run inside a signal handler
    std::size_t got = read_own_memory(lpBaseAddress, lpBuffer, nSize);
    errno = saved_errno;
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = got;
    if (got == nSize) return 1;
    posix::set_last_error(got == 0 ? ERROR_NOACCESS : ERROR_PARTIAL_COPY);
    return 0;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::gettid()); }

}  // namespace platform
