// The process entry of each backend (platform/<system>/process_entry.cpp),
// linked as the program's entry point by massiv_entry, and what it hands
// over to: the run-time's start of the program, as a C library's start-up
// hands over to main. Both are defined by the run-time (runtime/entry.h).
#pragma once

extern bool ISCONSOLE;
extern "C" [[noreturn]] void EXE_ENTRY();
