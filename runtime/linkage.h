// How the run-time's entry points are declared, and the addresses and
// routines they pass around.
//
// The entry points that appear in backtraces have C linkage so that the debug
// information names them plainly (STACKCHECK, HANDLEERROR, EXE_ENTRY, ...).
// Checks read their own frame and return address: they are never inlined.
#pragma once

#define RTL_CHECK extern "C" __attribute__((noinline))
#define RTL_NORETURN extern "C" __attribute__((noinline, noreturn))

using CODEPOINTER = void*;  // a code address
using FRAMEPOINTER = void*; // a frame: [0] caller's frame, [1] return address

using TPROCEDURE = void (*)();
