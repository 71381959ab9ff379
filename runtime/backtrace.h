// The backtrace of the run-time error report: one line per caller frame,
// each made by the formatter BACKTRACESTRFUNC (plain addresses until the
// backtrace service installs its own, runtime/lineinfo/lineinfo.h).
#pragma once

#include <cstdint>

#include "runtime/linkage.h"
#include "textio/shortstring.h"
#include "textio/text.h"

using TBACKTRACESTRFUNC = SHORTSTRING (*)(CODEPOINTER ADDR);

extern TBACKTRACESTRFUNC BACKTRACESTRFUNC;
extern const std::uint16_t MAX_FRAME_DUMP;

RTL_CHECK void DUMP_STACK(TEXT& F, FRAMEPOINTER BP);
SHORTSTRING SYSBACKTRACESTR(CODEPOINTER ADDR);

// For the formatter in BACKTRACESTRFUNC: the code address whose place the
// line for ADDR names. A return address (every caller line, and the error
// address of a check) is the point just after a call, so its place is that
// of ADDR - 1, inside the call; the error address of a translated processor
// fault is the faulting instruction itself. The report knows which of the
// two it is formatting; the line shows ADDR as it is.
std::uintptr_t backtrace_place(CODEPOINTER ADDR);
