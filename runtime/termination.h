// The one way the program ends (runtime/termination.cpp): exit procedures,
// unit finalisers, the error report, the flushes, the hand-off, process exit.
#pragma once

#include <cstdint>

#include "runtime/linkage.h"

extern std::uint16_t EXITCODE;
extern TPROCEDURE EXITPROC;
// No end step marked as running, as at start-up (for runtime/reset.h).
void clear_end_step_marks();

RTL_NORETURN void DO_EXIT();
RTL_NORETURN void HALT(std::uint8_t ERRNUM);
RTL_CHECK void INTERNALEXIT();
RTL_NORETURN void SYSTEM_EXIT();
