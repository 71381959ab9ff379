// The backtrace service: backtrace lines with function, source file and line
// read from the program's own debug information.
//
// The win32 build reads the STABS sections of its PE file
// (runtime/lineinfo_stabs.cpp); the native build reads the DWARF of its ELF
// file (runtime/lineinfo_dwarf.cpp). Both give GETLINEINFO the same results:
// the nearest function at or below the address within its compilation unit,
// the directory and file name of the nearest source position at or below it,
// and the line of the nearest line entry strictly below it (0 if none).
#pragma once

#include <cstdint>

#include "runtime/backtrace.h"
#include "textio/shortstring.h"
#include "textio/untypedfile.h"

void LINEINFO_init();
void LINEINFO_finalize();
SHORTSTRING STABBACKTRACESTR(CODEPOINTER ADDR);

// The lookup. FUNC and SOURCE come back empty and LINE 0 where nothing is
// known; the result is false when no debug information could be read.
bool GETLINEINFO(std::uintptr_t ADDR, SHORTSTRING& FUNC, SHORTSTRING& SOURCE, std::int32_t& LINE);

// FUNC := the routine name NAME (zero-ended, as the debug information holds
// it) in the form a C++ developer reads: a mangled C++ name demangled, any
// other name as it is; at most 254 characters.
void set_routine_name(SHORTSTRING& FUNC, const char* NAME);

// The debug-information file of the build's reader: OPENED while it is open
// and its debug information was found. OPENSTABS opens it (no error is raised
// when that fails), CLOSESTABS closes it.
extern bool OPENED;
extern FILEREC F;  // the program's own executable, record size 1
bool OPENSTABS();
void CLOSESTABS();

// The build's reader: reads the headers of the just opened file and finds
// its debug information (the PE/COFF headers and STABS sections on win32,
// the ELF file's DWARF on native); false when there is none.
bool load_debug_information();

// The running program's own file name, as GetModuleFileNameA reports it into
// a buffer of 255 characters.
void own_executable_name(char (&NAME)[256]);
