// The memory backend's standard handles (in-memory files), real files by
// name (through the C library, so fixtures on disk can be read on both
// builds), code pages and the process end.
#include <cstdio>
#include <map>
#include <string>

#include "platform/common/codepage.h"
#include "platform/memory/memory_platform.h"
#include "platform/platform.h"

namespace memory_platform {

namespace {

MemoryFile files[3];
std::string module_file_name;

// Standard handles are 1, 2 and 3; files opened by name count from 100.
constexpr platform::HANDLE first_file_handle = 100;

}  // namespace

platform::HANDLE standard_handle(platform::DWORD std_handle) {
    switch (std_handle) {
        case platform::STD_INPUT_HANDLE: return 1;
        case platform::STD_OUTPUT_HANDLE: return 2;
        case platform::STD_ERROR_HANDLE: return 3;
        default: return platform::INVALID_HANDLE_VALUE;
    }
}

// Handles 1 to 3 map to elements 0 to 2, so std_handle has to be one of the three standard
// numbers.
MemoryFile& standard_file(platform::DWORD std_handle) {
    return files[standard_handle(std_handle) - 1];
}

void set_module_file_name(const std::string& path) { module_file_name = path; }

// Files opened by name, the handle counter and the last error are not touched; a test closes the
// files it opened itself.
void reset_files() {
    for (MemoryFile& f : files) f = MemoryFile{};
    module_file_name.clear();
}

}  // namespace memory_platform

namespace platform {

namespace {

using memory_platform::MemoryFile;

// One value per thread. A call that succeeds leaves it alone, so it means something only right
// after a failure.
thread_local DWORD last_error = 0;
std::map<HANDLE, std::FILE*> open_files;
// Goes up with each file opened and does not step back on a close, so an old handle is not
// mistaken for a newer file.
HANDLE next_file_handle = memory_platform::first_file_handle;

// Null means that the handle is not a standard one; the callers then look it up in open_files or
// refuse it.
MemoryFile* memory_file(HANDLE h) {
    if (h < 1 || h > 3) return nullptr;
    // Goes back from the handle to the number GetStdHandle takes: 1 gives -10, 2 gives -11 and 3
    // gives -12, the Windows values for input, output and error.
    return &memory_platform::standard_file(static_cast<DWORD>(-10 - static_cast<int>(h - 1)));
}

// Returns 0 so that a caller can note the error and answer failure in a single return.
BOOL fail(DWORD code) {
    last_error = code;
    return 0;
}

void set_count(DWORD* out, DWORD n) {
    if (out != nullptr) *out = n;
}

// The smallest of the request, what is queued and the file's limit. With 10 wanted, 6 queued and a
// limit of 4 the result is 4; with limit 0 it is 6.
std::size_t take_limit(const MemoryFile& f, std::size_t wanted, std::size_t available) {
    std::size_t n = wanted < available ? wanted : available;
    if (f.read_limit != 0 && n > f.read_limit) n = f.read_limit;
    return n;
}

}  // namespace

HANDLE GetStdHandle(DWORD nStdHandle) { return memory_platform::standard_handle(nStdHandle); }

DWORD GetFileType(HANDLE hFile) {
    if (MemoryFile* f = memory_file(hFile)) return f->is_char_device ? FILE_TYPE_CHAR : FILE_TYPE_DISK;
    if (open_files.count(hFile) != 0) return FILE_TYPE_DISK;
    last_error = ERROR_INVALID_HANDLE;
    return FILE_TYPE_UNKNOWN;
}

BOOL WriteConsoleW(HANDLE hConsoleOutput, const WCHAR* lpBuffer, DWORD nNumberOfCharsToWrite,
                   DWORD* lpNumberOfCharsWritten, void*) {
    // Zeroed before any check, so each failure below leaves a count of 0 and not the caller's old
    // value.
    set_count(lpNumberOfCharsWritten, 0);
    MemoryFile* f = memory_file(hConsoleOutput);
    if (f == nullptr) return fail(ERROR_INVALID_HANDLE);
    if (f->fail_writes_with != 0) return fail(f->fail_writes_with);
    f->console_written.append(lpBuffer, nNumberOfCharsToWrite);
    // Noted only after the failure checks, so refused writes leave no entry. WriteFile adds to the
    // same list, which then holds both kinds in call order.
    f->writes.push_back(nNumberOfCharsToWrite);
    set_count(lpNumberOfCharsWritten, nNumberOfCharsToWrite);
    return 1;
}

BOOL ReadConsoleW(HANDLE hConsoleInput, WCHAR* lpBuffer, DWORD nNumberOfCharsToRead,
                  DWORD* lpNumberOfCharsRead, void*) {
    set_count(lpNumberOfCharsRead, 0);
    MemoryFile* f = memory_file(hConsoleInput);
    if (f == nullptr) return fail(ERROR_INVALID_HANDLE);
    if (f->fail_reads_with != 0) return fail(f->fail_reads_with);
    // An empty queue gives n = 0 and still succeeds, which a reader sees as the end of the input.
    std::size_t n = take_limit(*f, nNumberOfCharsToRead, f->console_input.size());
    f->console_input.copy(lpBuffer, n);
    // What was delivered is removed, so the next read goes on behind it; a read_limit thus splits
    // the input over several reads.
    f->console_input.erase(0, n);
    set_count(lpNumberOfCharsRead, static_cast<DWORD>(n));
    return 1;
}

BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
               DWORD* lpNumberOfBytesWritten, void*) {
    set_count(lpNumberOfBytesWritten, 0);
    if (MemoryFile* f = memory_file(hFile)) {
        if (f->fail_writes_with != 0) return fail(f->fail_writes_with);
        f->bytes_written.append(static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite);
        f->writes.push_back(nNumberOfBytesToWrite);
        set_count(lpNumberOfBytesWritten, nNumberOfBytesToWrite);
        return 1;
    }
    auto it = open_files.find(hFile);
    if (it == open_files.end()) return fail(ERROR_INVALID_HANDLE);
    std::size_t n = std::fwrite(lpBuffer, 1, nNumberOfBytesToWrite, it->second);
    set_count(lpNumberOfBytesWritten, static_cast<DWORD>(n));
    // A short write counts as a failure, but the count set above still tells how many bytes the C
    // library took.
    return n == nNumberOfBytesToWrite ? 1 : fail(31);
}

BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void*) {
    set_count(lpNumberOfBytesRead, 0);
    if (MemoryFile* f = memory_file(hFile)) {
        if (f->fail_reads_with != 0) return fail(f->fail_reads_with);
        std::size_t n = take_limit(*f, nNumberOfBytesToRead, f->file_input.size());
        f->file_input.copy(static_cast<char*>(lpBuffer), n);
        f->file_input.erase(0, n);
        set_count(lpNumberOfBytesRead, static_cast<DWORD>(n));
        return 1;
    }
    auto it = open_files.find(hFile);
    if (it == open_files.end()) return fail(ERROR_INVALID_HANDLE);
    std::size_t n = std::fread(lpBuffer, 1, nNumberOfBytesToRead, it->second);
    // Fewer bytes than asked for is normal at the end of a file, so only the stream's error flag
    // makes it a failure; the count then stays 0.
    if (n < nNumberOfBytesToRead && std::ferror(it->second)) return fail(30);  // ERROR_READ_FAULT
    set_count(lpNumberOfBytesRead, static_cast<DWORD>(n));
    return 1;
}

DWORD GetLastError() { return last_error; }

BOOL CloseHandle(HANDLE hObject) {
    if (MemoryFile* f = memory_file(hObject)) {
        // Only a mark for tests: reads and writes on a standard file do not look at it.
        f->closed = true;
        return 1;
    }
    auto it = open_files.find(hObject);
    if (it == open_files.end()) return fail(ERROR_INVALID_HANDLE);
    std::fclose(it->second);
    // Without this the map would keep a pointer to a closed stream. With it, a second close of the
    // handle fails with ERROR_INVALID_HANDLE.
    open_files.erase(it);
    return 1;
}

DWORD GetModuleFileNameA(HANDLE, char* lpFilename, DWORD nSize) {
    // With no room even for the terminator nothing is written; the check also keeps nSize - 1
    // below from wrapping.
    if (nSize == 0) return 0;
    std::size_t n = memory_platform::module_file_name.size();
    // One place is kept for the terminator: a path of 10 characters with nSize 10 is cut to 9, and
    // 9 is returned.
    if (n >= nSize) n = nSize - 1;
    memory_platform::module_file_name.copy(lpFilename, n);
    lpFilename[n] = '\0';
    return static_cast<DWORD>(n);
}

HANDLE CreateFileA(const char* lpFileName, DWORD dwDesiredAccess, DWORD, void*,
                   DWORD dwCreationDisposition, DWORD, HANDLE) {
    const char* mode = "rb";
    if (dwDesiredAccess & GENERIC_WRITE) {
        // Of these two modes only "w+b" empties or creates the file; "r+b" needs an existing one
        // and keeps its content.
        mode = dwCreationDisposition == CREATE_ALWAYS ? "w+b" : "r+b";
    }
    std::FILE* file = std::fopen(lpFileName, mode);
    // The first try keeps the content of an existing file. "w+b" would empty it, so OPEN_ALWAYS
    // falls back to that mode only after the first open has failed.
    if (file == nullptr && dwCreationDisposition == OPEN_ALWAYS) file = std::fopen(lpFileName, "w+b");
    if (file == nullptr) {
        last_error = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = next_file_handle++;
    open_files[h] = file;
    return h;
}

HANDLE CreateFileW(const WCHAR* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   void* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    // fopen takes a narrow path, so the name is handed on as UTF-8; the string has to outlive the
    // call that uses its c_str().
    std::string path = codepage::utf8_of(lpFileName);
    return CreateFileA(path.c_str(), dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                       dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
}

BOOL SetFilePointerEx(HANDLE hFile, std::int64_t liDistanceToMove, std::int64_t* lpNewFilePointer,
                      DWORD dwMoveMethod) {
    auto it = open_files.find(hFile);
    if (it == open_files.end()) return fail(ERROR_INVALID_HANDLE);
    // A method other than FILE_END and FILE_CURRENT counts from the start of the file.
    int whence = dwMoveMethod == FILE_END ? SEEK_END : dwMoveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_SET;
    if (std::fseek(it->second, static_cast<long>(liDistanceToMove), whence) != 0) return fail(25);
    if (lpNewFilePointer != nullptr) *lpNewFilePointer = std::ftell(it->second);
    return 1;
}

// Callers may rely on this not returning: the exception leaves through them up to the test that
// catches it.
void ExitProcess(UINT uExitCode) { throw memory_platform::ProcessExit{uExitCode}; }

}  // namespace platform

// Defined at the end because open_files belongs to the unnamed namespace in platform, which is
// declared after the first memory_platform block.
std::size_t memory_platform::open_file_count() { return platform::open_files.size(); }
