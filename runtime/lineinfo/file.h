// The program's own executable, the one file the backtrace service's reader
// reads: opened at the first lookup, kept open until the unit's end. The
// reader reaches it only through these operations; each read after the open
// is followed by the I/O check, so a failing read raises its run-time error.
#pragma once

#include <cstdint>

// open_debug_file opens the file and has the build's reader find its debug
// information; false when either fails, and no error is raised.
// close_debug_file closes it. debug_file_open: the file is open and its debug
// information was found. (The STABS reader names the two OPENSTABS and
// CLOSESTABS.)
bool open_debug_file();
void close_debug_file();
bool debug_file_open();

// The build's reader: reads the headers of the just opened file and finds
// its debug information (the PE/COFF headers and STABS sections on win32,
// the ELF file's DWARF on native); false when there is none.
bool load_debug_information();

// The running program's own file name, as GetModuleFileNameA reports it into
// a buffer of 255 characters.
void own_executable_name(char (&NAME)[256]);

// The file's size in bytes.
std::int64_t debug_file_size();
// Goes to byte AT.
void debug_file_seek(std::int64_t AT);
// Reads COUNT bytes from the position: a short read is I/O result 100.
void debug_file_read(void* INTO, std::int64_t COUNT);
// Reads up to COUNT bytes from the position; how many were read (a short
// read is no error).
std::int64_t debug_file_read_some(void* INTO, std::int64_t COUNT);
