// Recording a run-time error: the error number, where it happened and the
// frame whose callers the backtrace lists; then the program halts.
#pragma once

#include <cstdint>

#include "runtime/linkage.h"

using TERRORPROC = void (*)(std::int32_t ERRNUM, CODEPOINTER ADDR, FRAMEPOINTER FRAME);

extern std::uint16_t ERRORCODE;
extern CODEPOINTER ERRORADDR;
extern FRAMEPOINTER ERRORBASE;
extern TERRORPROC ERRORPROC;

RTL_NORETURN void HANDLEERROR(std::int32_t ERRNUM);
RTL_NORETURN void HANDLEERRORFRAME(std::int32_t ERRNUM, FRAMEPOINTER FRAME);
RTL_NORETURN void HANDLEERRORADDRFRAME(std::int32_t ERRNUM, CODEPOINTER ADDR,
                                                  FRAMEPOINTER FRAME);
RTL_NORETURN void RUNERROR(std::uint16_t W);

// No error recorded and no hook, as at start-up (for test set-ups).
void reset_error_state();
