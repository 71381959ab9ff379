// Translation of operating-system exceptions into run-time errors: the fault
// handler with its mapping table, the prefetch test, the stack of pending
// redirections and the error path the faulting thread is redirected to; and
// the floating-point start state.
#pragma once

#include <cstdint>

#include "platform/fault_handler_name.h"
#include "platform/platform.h"
#include "runtime/linkage.h"

using TEXCEPTIONPOINTERS = platform::EXCEPTION_POINTERS;

void INSTALL_EXCEPTION_HANDLERS();
void REMOVE_EXCEPTION_HANDLERS();
void SYSRESETFPU();

// Floating-point start state: invalid-operation, division-by-zero and
// overflow faults enabled; denormal, underflow and inexact masked; 64-bit
// significand; round to nearest.
constexpr std::uint16_t DEFAULT8087CW = 0x1332;
constexpr std::uint32_t MXCSR = 0x1900;

// Pending fault redirections. Slot EXCEPTLEVEL - 1 is the newest; the error
// path takes it up.
constexpr std::uint8_t MAXEXCEPTIONLEVEL = 16;
extern std::uint8_t EXCEPTLEVEL;
extern CODEPOINTER EXCEPTEIP[MAXEXCEPTIONLEVEL];
extern std::uint8_t EXCEPTERROR[MAXEXCEPTIONLEVEL];
extern bool RESETFPU[MAXEXCEPTIONLEVEL];

// The fault handler (SYSWIN32_I386_EXCEPTION_HANDLER on win32, named per
// build by platform/fault_handler_name.h): called by the operating system for
// every exception nobody else takes. Returns EXCEPTION_CONTINUE_EXECUTION
// (the thread resumes with the possibly rewritten context) or
// EXCEPTION_CONTINUE_SEARCH (left to the system). A fault in the error path
// itself, before it has recorded the error it carries, does not return: the
// process ends with that error's status.
RTL_CHECK platform::LONG FAULT_HANDLER(TEXCEPTIONPOINTERS* EXCEP);

// Whether the instruction at P is a prefetch (0F 0D or 0F 18 after at most
// 14 prefix bytes); false when its bytes cannot be read.
RTL_CHECK bool IS_PREFETCH(CODEPOINTER P);

// The error path. Entered in place of the faulting instruction, with the
// faulting thread's registers; takes up the newest redirection and continues
// in HANDLEERRORADDRFRAME as if called from the faulting instruction. Written
// in assembly; never called.
extern "C" void JUMPTOHANDLEERRORFRAME();
