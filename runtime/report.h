// The run-time error report, written by the termination sequence.
#pragma once

// Writes the report of the recorded error (ERRORCODE, ERRORADDR, ERRORBASE)
// to STDOUT: header, the line for the error address, one line per caller
// frame, an empty line.
void write_error_report();
