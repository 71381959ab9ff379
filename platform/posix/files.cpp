// Standard handles, files and the console text stand-ins over file
// descriptors. A handle is the descriptor's number. The console write puts
// UTF-8 on a file or a pipe and the locale's character set on a terminal, so
// a run-time error report reaches a redirected standard output too (with
// Unix line ends on a file, a pipe or a terminal without cursor addressing);
// the console read takes the same.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/codepage.h"
#include "platform/platform.h"
#include "platform/posix/deferred_signals.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/last_error.h"
#include "platform/posix/line_ends.h"
#include "platform/posix/terminal/charset.h"
#include "platform/posix/terminal/terminal.h"

namespace platform {

using posix_console::TerminalCharset;

namespace {

int fd_of(HANDLE h) { return h > static_cast<HANDLE>(INT_MAX) ? -1 : static_cast<int>(h); }

using posix_console::Terminal;

// Writes all bytes; the error is recorded when the descriptor refuses them.
bool write_all(int fd, const char* bytes, std::size_t count) {
    if (posix::write_all(fd, bytes, count)) return true;
    posix::set_last_error_from_errno();
    return false;
}

// Whether a read may wait for its bytes, and so must watch the signals
// taken at the waits: a standard descriptor that is no regular file (a pipe,
// a terminal). A regular file always has its bytes, and the files the
// program opens itself are read as they are, with no poll a read.
bool read_may_wait(int fd) {
    struct stat status;
    return fd <= 2 && posix::file_status(fd, status) && !S_ISREG(status.st_mode);
}

// Reads what is there, going on after an interruption; 0 is the end. A read
// that may wait (a pipe) waits in a poll that watches the signals taken at
// the waits too.
ssize_t read_some(int fd, void* buffer, std::size_t count) {
    for (;;) {
        if (posix::deferred_signals_fd() >= 0 && read_may_wait(fd)) {
            pollfd watched[2] = {{fd, POLLIN, 0}, {posix::deferred_signals_fd(), POLLIN, 0}};
            int ready = ::poll(watched, 2, -1);
            if (ready > 0 && (watched[1].revents & POLLIN)) posix::honour_deferred_signals();
            if (ready < 0 ? errno == EINTR : watched[0].revents == 0) continue;
        }
        ssize_t n = ::read(fd, buffer, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Bytes of an incomplete UTF-8 sequence left over from the last console read.
std::string pending_utf8;

// How many bytes form whole UTF-8 sequences: a lead byte near the end whose
// continuation bytes have not all arrived is held back. Malformed bytes count
// as whole; the decoding makes them U+FFFD.
std::size_t whole_utf8(const std::string& bytes) {
    std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        auto c = static_cast<unsigned char>(bytes[size - back]);
        if ((c & 0xC0) == 0x80) continue;
        std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? size - back : size;
    }
    return size;
}

}  // namespace

HANDLE GetStdHandle(DWORD nStdHandle) {
    // A closed reader must show as a failed write, not end the process.
    static bool sigpipe_ignored = (::signal(SIGPIPE, SIG_IGN), true);
    (void)sigpipe_ignored;
    switch (nStdHandle) {
        case STD_INPUT_HANDLE: return 0;
        case STD_OUTPUT_HANDLE: return 1;
        case STD_ERROR_HANDLE: return 2;
        default: posix::set_last_error(87); return INVALID_HANDLE_VALUE;
    }
}

DWORD GetFileType(HANDLE hFile) {
    struct stat st;
    if (!posix::file_status(fd_of(hFile), st)) {
        posix::set_last_error_from_errno();
        return FILE_TYPE_UNKNOWN;
    }
    if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return FILE_TYPE_DISK;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

BOOL WriteConsoleW(HANDLE hConsoleOutput, const WCHAR* lpBuffer, DWORD nNumberOfCharsToWrite,
                   DWORD* lpNumberOfCharsWritten, void*) {
    if (lpNumberOfCharsWritten != nullptr) *lpNumberOfCharsWritten = 0;
    if (Terminal::shows_screen(fd_of(hConsoleOutput))) {
        // On the console's terminal the text goes through the screen model,
        // at the console cursor.
        if (!Terminal::console().write_text(lpBuffer, nNumberOfCharsToWrite)) return 0;
        if (lpNumberOfCharsWritten != nullptr) *lpNumberOfCharsWritten = nNumberOfCharsToWrite;
        return 1;
    }
    int fd = fd_of(hConsoleOutput);
    int count = static_cast<int>(nNumberOfCharsToWrite);
    std::string bytes(static_cast<std::size_t>(count) * 3, '\0');
    int n = codepage::to_bytes(CP_UTF8, lpBuffer, count, bytes.data(), static_cast<int>(bytes.size()),
                               nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(n));
    bool terminal = posix::is_terminal(fd);
    if (terminal) TerminalCharset::of_locale().from_utf8(bytes);
    bytes = posix::unix_line_ends(fd, bytes, terminal);
    if (!write_all(fd, bytes.data(), bytes.size())) return 0;
    if (lpNumberOfCharsWritten != nullptr) *lpNumberOfCharsWritten = nNumberOfCharsToWrite;
    return 1;
}

BOOL ReadConsoleW(HANDLE hConsoleInput, WCHAR* lpBuffer, DWORD nNumberOfCharsToRead,
                  DWORD* lpNumberOfCharsRead, void*) {
    if (lpNumberOfCharsRead != nullptr) *lpNumberOfCharsRead = 0;
    if (nNumberOfCharsToRead == 0) return 1;
    if (Terminal::reads_keys(fd_of(hConsoleInput))) {
        // The terminal is in the console's key mode: a line typed with echo.
        std::size_t got = Terminal::console().read_line(lpBuffer, nNumberOfCharsToRead);
        if (lpNumberOfCharsRead != nullptr) *lpNumberOfCharsRead = static_cast<DWORD>(got);
        return 1;
    }
    // Each byte yields at most one UTF-16 unit, so this many bytes always fit.
    // An incomplete sequence at the end waits for the next read, unless the
    // input has ended; a read that brought only such bytes reads again, since
    // no characters would look like the end of the input.
    std::string bytes = pending_utf8;
    pending_utf8.clear();
    for (;;) {
        std::size_t have = bytes.size();
        std::size_t room = nNumberOfCharsToRead > have ? nNumberOfCharsToRead - have : 0;
        bytes.resize(have + room);
        ssize_t n = room > 0 ? read_some(fd_of(hConsoleInput), bytes.data() + have, room) : 0;
        if (n < 0 && have == 0) {
            posix::set_last_error_from_errno();
            return 0;
        }
        bytes.resize(have + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n <= 0) break;  // ended (or failed after bytes already taken)
        if (posix::is_terminal(fd_of(hConsoleInput))) {
            // A terminal's line in the locale's character set: as many
            // characters in UTF-8.
            std::string_view typed(bytes.data() + have, static_cast<std::size_t>(n));
            std::string text(TerminalCharset::of_locale().to_utf8(typed));
            bytes.resize(have);
            bytes += text;
        }
        std::size_t whole = whole_utf8(bytes);
        pending_utf8 = bytes.substr(whole);
        bytes.resize(whole);
        if (!bytes.empty()) break;
        bytes.swap(pending_utf8);
    }
    int got = codepage::to_wide(CP_UTF8, bytes.data(), static_cast<int>(bytes.size()), lpBuffer,
                                static_cast<int>(nNumberOfCharsToRead));
    if (lpNumberOfCharsRead != nullptr) *lpNumberOfCharsRead = static_cast<DWORD>(got);
    return 1;
}

BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
               DWORD* lpNumberOfBytesWritten, void*) {
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
    if (!write_all(fd_of(hFile), static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite)) return 0;
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
    return 1;
}

BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void*) {
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
    ssize_t n = read_some(fd_of(hFile), lpBuffer, nNumberOfBytesToRead);
    if (n < 0) {
        posix::set_last_error_from_errno();
        return 0;
    }
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = static_cast<DWORD>(n);
    return 1;
}

BOOL CloseHandle(HANDLE hObject) {
    if (::close(fd_of(hObject)) != 0) {
        posix::set_last_error_from_errno();
        return 0;
    }
    return 1;
}

// ---- The program's own executable and other files ---------------------------

namespace {

// Where /proc is not mounted: the path the program was started by, made
// whole (the program never changes its working directory). Cut to size as
// readlink cuts.
ssize_t started_as(char* buffer, std::size_t size) {
    const auto* path = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    char whole[PATH_MAX];
    if (path == nullptr || ::realpath(path, whole) == nullptr) return -1;
    const std::size_t length = std::min(std::strlen(whole), size);
    std::memcpy(buffer, whole, length);
    return static_cast<ssize_t>(length);
}

}  // namespace

DWORD GetModuleFileNameA(HANDLE, char* lpFilename, DWORD nSize) {
    if (nSize == 0) return 0;
    ssize_t n = ::readlink("/proc/self/exe", lpFilename, nSize - 1);
    if (n < 0) n = started_as(lpFilename, nSize - 1);
    if (n < 0) {
        posix::set_last_error_from_errno();
        return 0;
    }
    lpFilename[n] = '\0';
    return static_cast<DWORD>(n);
}

namespace {

HANDLE open_file(const char* path, DWORD access, DWORD disposition) {
    int flags = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (disposition) {
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        default: break;
    }
    int fd = ::open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        posix::set_last_error_from_errno();
        return INVALID_HANDLE_VALUE;
    }
    return static_cast<HANDLE>(fd);
}

}  // namespace

HANDLE CreateFileW(const WCHAR* lpFileName, DWORD dwDesiredAccess, DWORD, void*,
                   DWORD dwCreationDisposition, DWORD, HANDLE) {
    std::string path = codepage::utf8_of(lpFileName);
    return open_file(path.c_str(), dwDesiredAccess, dwCreationDisposition);
}

HANDLE CreateFileA(const char* lpFileName, DWORD dwDesiredAccess, DWORD, void*,
                   DWORD dwCreationDisposition, DWORD, HANDLE) {
    return open_file(lpFileName, dwDesiredAccess, dwCreationDisposition);
}

BOOL SetFilePointerEx(HANDLE hFile, std::int64_t liDistanceToMove, std::int64_t* lpNewFilePointer,
                      DWORD dwMoveMethod) {
    int whence = dwMoveMethod == FILE_END ? SEEK_END : dwMoveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_SET;
    off_t at = ::lseek(fd_of(hFile), static_cast<off_t>(liDistanceToMove), whence);
    if (at < 0) {
        posix::set_last_error_from_errno();
        return 0;
    }
    if (lpNewFilePointer != nullptr) *lpNewFilePointer = at;
    return 1;
}

}  // namespace platform
