// Control of the in-memory backend that unit tests run on. The standard
// handles are in-memory files; writes and reads can be made to fail with a
// chosen OS error and the character-device answer can be chosen.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace memory_platform {

struct MemoryFile {
    bool is_char_device = true;        // GetFileType answers FILE_TYPE_CHAR
    std::u16string console_written;    // everything WriteConsoleW took
    std::string bytes_written;         // everything WriteFile took
    std::vector<std::size_t> writes;   // length of each successful write call
    std::u16string console_input;      // what ReadConsoleW delivers, in order
    std::string file_input;            // what ReadFile delivers, in order
    std::size_t read_limit = 0;        // at most this many units per read; 0: no limit
    platform::DWORD fail_writes_with = 0;  // non-zero: writes fail with this OS error
    platform::DWORD fail_reads_with = 0;   // non-zero: reads fail with this OS error
    bool closed = false;               // CloseHandle was called on it
};

// The files behind the three standard handles.
MemoryFile& standard_file(platform::DWORD std_handle);

// The handle value GetStdHandle returns for a standard handle.
platform::HANDLE standard_handle(platform::DWORD std_handle);

// ExitProcess throws this, so that a test can run a program's end in-process.
struct ProcessExit {
    platform::UINT code;
};

// The path GetModuleFileNameA reports (empty at start).
void set_module_file_name(const std::string& path);

// Puts the standard files and the module file name back to their start state.
void reset_files();

// Puts everything back to its start state: files, console and the rest.
void reset();

}  // namespace memory_platform
