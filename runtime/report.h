// The run-time error report, written by the termination sequence.
#pragma once

#include "runtime/linkage.h"
#include "textio/shortstring.h"

// Writes the report of the recorded error (ERRORCODE, ERRORADDR, ERRORBASE)
// to STDOUT: header, the line for the error address, one line per caller
// frame, an empty line.
void write_error_report();

// A code address in upper-case hexadecimal: 8 digits with leading zeros, and
// as many more as an address above 4 GiB needs (a 64-bit build's shared
// libraries), so that no address is ever shown cut to its low 32 bits.
SHORTSTRING address_hex(CODEPOINTER ADDR);

// No report interrupted and no fault address being formatted, as at start-up
// (for runtime/reset.h).
void clear_report_marks();
