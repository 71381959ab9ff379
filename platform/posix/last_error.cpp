/*
 * Keeps one error code per thread, which stays until a setter overwrites it: reading does not
 * clear it, so it means something only after a failure.
 */
#include "platform/posix/last_error.h"

#include <cerrno>

namespace platform {

namespace {
thread_local DWORD last_error = 0;

DWORD windows_error(int e) {
    switch (e) {
        case ENOENT: return 2;     // ERROR_FILE_NOT_FOUND
        case ENOTDIR: return 3;    // ERROR_PATH_NOT_FOUND
        case EMFILE:
        case ENFILE: return 4;     // ERROR_TOO_MANY_OPEN_FILES
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return 5;      // ERROR_ACCESS_DENIED
        case EBADF: return ERROR_INVALID_HANDLE;
        case ENOMEM: return 8;     // ERROR_NOT_ENOUGH_MEMORY
        case EIO: return 31;       // ERROR_GEN_FAILURE
        case EEXIST: return 80;    // ERROR_FILE_EXISTS
        case EINVAL: return 87;    // ERROR_INVALID_PARAMETER
        case EPIPE: return ERROR_BROKEN_PIPE;
        case ENOSPC: return 112;   // ERROR_DISK_FULL
        case ENAMETOOLONG: return 206;  // ERROR_FILENAME_EXCED_RANGE
        // An errno without a case of its own reads as a general failure, like EIO.
        default: return 31;
    }
}
}  // namespace

DWORD GetLastError() { return last_error; }

namespace posix {
void set_last_error(DWORD code) { last_error = code; }
// Call this straight after the failed call, since another library call in between may change
// errno.
void set_last_error_from_errno() { last_error = windows_error(errno); }
}  // namespace posix

}  // namespace platform
