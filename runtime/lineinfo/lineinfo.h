// The backtrace service: backtrace lines with function, source file and line
// read from the program's own debug information.
//
// The win32 build reads the STABS sections of its PE file
// (runtime/lineinfo/stabs.cpp); the native build reads the DWARF of its ELF
// file through elfutils' libdw (runtime/lineinfo/libdw.cpp). Both readers
// keep one contract:
//
// GETLINEINFO(ADDR, ...) resolves exactly the place of the instruction that
// contains ADDR, as the platform's symbolizer (addr2line) names it at that
// very address: FUNC the routine whose code holds the instruction, SOURCE and
// LINE the line-table row that covers it (the row at or below ADDR; of
// several rows at one address, the last). It does not adjust ADDR: which
// address to ask is the caller's choice, and the backtrace asks ADDR - 1 for
// a return address, so that its line names the call (backtrace_place in
// runtime/backtrace.h). Where the instruction lies in code inlined from
// another routine, FUNC never names the outer routine together with the
// inlined code's file and line: the inlined routine with its own position,
// or, where the format cannot name it, SOURCE and LINE without FUNC. Where
// nothing covers ADDR (no routine's code, damaged or missing information),
// FUNC and SOURCE are empty and LINE is 0: never the name of code that does
// not contain ADDR.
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
