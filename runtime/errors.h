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
// ERRORADDR is the failing instruction's own address (a translated processor
// fault) rather than a return address, the point just after the call of a
// check: the report's line for it names that instruction, not the call
// before it.
extern bool error_address_is_fault;
// Set by the fault translation as it sends a faulting thread on to
// HANDLEERRORADDRFRAME: the address that arrives there is the faulting
// instruction. HANDLEERRORADDRFRAME takes it up and clears it.
extern bool fault_error_pending;

RTL_NORETURN void HANDLEERROR(std::int32_t ERRNUM);
RTL_NORETURN void HANDLEERRORFRAME(std::int32_t ERRNUM, FRAMEPOINTER FRAME);
RTL_NORETURN void HANDLEERRORADDRFRAME(std::int32_t ERRNUM, CODEPOINTER ADDR,
                                                  FRAMEPOINTER FRAME);
RTL_NORETURN void RUNERROR(std::uint16_t W);
