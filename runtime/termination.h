// The one way the program ends (runtime/termination.cpp): exit procedures,
// unit finalisers, the error report, the flushes, the hand-off, process exit.
#pragma once

#include <cstdint>

#include "runtime/linkage.h"

extern std::uint16_t EXITCODE;
extern TPROCEDURE EXITPROC;
// Exit code, exit procedure and steps as at start-up (for test set-ups).
void reset_termination_state();

RTL_NORETURN void DO_EXIT();
RTL_NORETURN void HALT(std::uint8_t ERRNUM);
RTL_CHECK void INTERNALEXIT();
RTL_NORETURN void SYSTEM_EXIT();
