// Shared by the run-time's test programs: each is a tiny main program linked
// with the run-time and its own process entry, as the real program is.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/backtrace.h"
#include "runtime/checks.h"
#include "runtime/errors.h"
#include "runtime/termination.h"
#include "runtime/units.h"
#include "textio/text.h"

// Starts the units as the real program does, but those of a table without
// the console device (tests/support: the report is looked at on the plain
// standard output), and with the plain-address backtrace lines, so that
// every line can be compared exactly.
inline void start_test_program() {
    INITIALIZEUNITS();
    BACKTRACESTRFUNC = SYSBACKTRACESTR;
}

// One line on STDOUT, for the driver to find.
inline void say(std::string_view text) {
    write_text_shortstr(0, STDOUT, SHORTSTRING::of(text));
    writeln_end(STDOUT);
}

inline void say_number(std::string_view label, std::uint32_t value) {
    write_text_shortstr(0, STDOUT, SHORTSTRING::of(label));
    write_text_uint(0, STDOUT, value);
    writeln_end(STDOUT);
}

// Levels 1 to DEEPEST of one routine, the deepest raising run-time error 201
// (levels.cpp, linked by the programs that nest it).
extern "C" void LEVEL(int depth, int deepest);
