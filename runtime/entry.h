// The program's start in the run-time, reached from the process entry.
#pragma once

#include <cstdint>

#include "runtime/linkage.h"

// Set by the process entry: the program is a console program. The run-time
// itself never reads it; it is there for the program to ask.
extern bool ISCONSOLE;
extern std::uint32_t _SS;  // stack segment at process entry (0 on x86-64)
RTL_NORETURN void EXE_ENTRY();
