// Control of the in-memory backend that unit tests run on. The standard
// handles are in-memory files; writes and reads can be made to fail with a
// chosen OS error and the character-device answer can be chosen.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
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

// How many files opened by name are not closed yet.
std::size_t open_file_count();

// Puts the standard files and the module file name back to their start state.
void reset_files();

// Puts everything back to its start state: files, console and the rest.
// The library loader stays.
void reset();

// What LoadLibraryA and GetProcAddress answer: nothing loads while these are
// nil (the start state).
struct LibraryLoader {
    platform::HMODULE (*load)(const char* name) = nullptr;
    platform::FARPROC (*find)(platform::HMODULE library, const char* name) = nullptr;
};
void set_library_loader(const LibraryLoader& loader);

// ---- The console -----------------------------------------------------------
//
// One console: a screen buffer of cells with a visible window, a cursor and a
// queue of input events. Coordinates here are the platform's, 0-based. The
// screen operations refuse the standard input handle, the input operations
// the standard output and error handles, as a real console does.

struct MemoryConsole {
    // Not a console (the standard handles redirected): every console call
    // answers 0 and changes nothing, not even its out-parameters.
    bool failing = false;
    // Only the standard input is no console: the input operations answer 0.
    bool input_failing = false;
    // Only the standard output is no console: the screen operations answer 0.
    bool output_failing = false;
    // With input_failing: the standard input is a terminal in its own line
    // mode, which reads lines with its echo (GetConsoleMode says so).
    bool input_in_line_mode = false;

    platform::COORD size = {80, 25};                // buffer columns and rows
    platform::SMALL_RECT window = {0, 0, 79, 24};   // visible window, inclusive
    std::vector<platform::CHAR_INFO> cells;          // row by row, size.X * size.Y
    platform::COORD cursor = {0, 0};
    platform::WORD attributes = 7;                   // colours for new text
    platform::CONSOLE_CURSOR_INFO cursor_info = {25, 1};

    std::deque<platform::INPUT_RECORD> input;        // oldest first

    // What the device did, for tests that look at how, not only what.
    unsigned character_writes = 0;       // WriteConsoleOutputCharacterW calls
    unsigned cursor_moves = 0;           // accepted SetConsoleCursorPosition calls
    unsigned set_active_window_calls = 0;
    unsigned input_waits = 0;            // WaitForConsoleInput calls

    // Called by every wait for input, before the idle check: a test may
    // queue events here to type while a read waits.
    std::function<void()> on_input_wait;
    // The wait throws KeyWaitGaveUp after this many waits in a row with an
    // empty input queue, so a test of a wait that must go on cannot hang.
    unsigned idle_wait_limit = 2000;
    unsigned idle_waits = 0;
};

struct KeyWaitGaveUp {};

MemoryConsole& console();

// Back to an 80x25 buffer whose window is all of it, blanks in attribute 7,
// cursor at the top left, no events, not failing.
void reset_console();

// A buffer of the given size, every cell a blank in attribute 7, with the
// given visible window; the cursor goes to the window's top left.
void set_console(platform::SHORT columns, platform::SHORT rows, platform::SMALL_RECT window);

platform::CHAR_INFO& cell(int column, int row);
// The characters of one buffer row, all columns.
std::u16string row_text(int row);
// The same with trailing blanks removed.
std::u16string row_trimmed(int row);

// Key events as a keyboard produces them.
platform::INPUT_RECORD key_event(bool down, platform::WORD virtual_key, platform::WORD scan_code,
                                 platform::WCHAR character, platform::DWORD control_keys = 0);
// A press followed by its release.
void queue_key(platform::WORD virtual_key, platform::WORD scan_code, platform::WCHAR character,
               platform::DWORD control_keys = 0);
// Each character typed as a press and release of a plain key.
void queue_text(std::u16string_view text);
void queue_event(const platform::INPUT_RECORD& event);

}  // namespace memory_platform
