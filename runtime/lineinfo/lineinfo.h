// The backtrace service: backtrace lines with function, source file and line
// read from the program's own debug information.
//
// The win32 build reads the STABS sections of its PE file
// (runtime/lineinfo/stabs.cpp): the nearest function at or below the address
// within its compilation unit, the directory and file name of the nearest
// source position at or below it, and the line of the nearest line entry
// strictly below it (0 if none). The native build reads the DWARF of its ELF
// file through elfutils' libdw (runtime/lineinfo/libdw.cpp): the function,
// file and line of the instruction that holds the address, as the
// platform's symbolizers give them.
#pragma once

#include <cstdint>

#include "runtime/backtrace.h"
#include "textio/shortstring.h"

void LINEINFO_init();
void LINEINFO_finalize();
SHORTSTRING STABBACKTRACESTR(CODEPOINTER ADDR);

// The lookup. FUNC and SOURCE come back empty and LINE 0 where nothing is
// known; the result is false when no debug information could be read.
bool GETLINEINFO(std::uintptr_t ADDR, SHORTSTRING& FUNC, SHORTSTRING& SOURCE, std::int32_t& LINE);

// The most characters the lookup keeps of one name or source text.
constexpr int MAXTEXT = 254;

// FUNC := the routine name NAME (zero-ended, as the debug information holds
// it) in the form a C++ developer reads: a mangled C++ name demangled, any
// other name as it is; at most MAXTEXT characters.
void set_routine_name(SHORTSTRING& FUNC, const char* NAME);
