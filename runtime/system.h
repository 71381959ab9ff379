// Run-time support: the unit table, the checks the program's code calls, the
// recording of run-time errors, the termination sequence with its report,
// process entry, fault translation and the console hand-off.
//
// The entry points that appear in backtraces have C linkage so that the debug
// information names them plainly (STACKCHECK, HANDLEERROR, EXE_ENTRY, ...).
// Checks read their own frame and return address: they are never inlined.
#pragma once

#include <cstdint>

#include "textio/shortstring.h"
#include "textio/text.h"

#define RTL_CHECK extern "C" __attribute__((noinline))
#define RTL_NORETURN extern "C" __attribute__((noinline, noreturn))

using CODEPOINTER = void*;  // a code address
using FRAMEPOINTER = void*; // a frame: [0] caller's frame, [1] return address

// ---- Termination state -----------------------------------------------------

using TERRORPROC = void (*)(std::int32_t ERRNO, CODEPOINTER ADDR, FRAMEPOINTER FRAME);
using TPROCEDURE = void (*)();
using TBACKTRACESTRFUNC = SHORTSTRING (*)(CODEPOINTER ADDR);

extern std::uint16_t EXITCODE;
extern std::uint16_t ERRORCODE;
extern CODEPOINTER ERRORADDR;
extern FRAMEPOINTER ERRORBASE;
extern TERRORPROC ERRORPROC;
extern TPROCEDURE EXITPROC;
extern TBACKTRACESTRFUNC BACKTRACESTRFUNC;
extern const std::uint16_t MAX_FRAME_DUMP;
extern bool STACKERROR;

// Stack bounds of the running thread.
extern constinit thread_local std::uintptr_t STACKTOP;
extern constinit thread_local std::uint32_t STACKLENGTH;
extern constinit thread_local std::uintptr_t STACKBOTTOM;
constexpr std::uint32_t STACK_LENGTH_LINKED = 262144;

// ---- Unit table ------------------------------------------------------------

struct TINITFINALREC {
    TPROCEDURE INITPROC;
    TPROCEDURE FINALPROC;
};
struct TINITFINALTABLE {
    std::int32_t TABLECOUNT;
    std::int32_t INITCOUNT;
    TINITFINALREC PROCS[4];
};
extern TINITFINALTABLE INITFINAL;

// ---- Entry points called by the program's code ------------------------------

RTL_CHECK void INITIALIZEUNITS();
RTL_CHECK void FINALIZEUNITS();
RTL_NORETURN void DO_EXIT();
RTL_CHECK void IOCHECK();
RTL_NORETURN void RANGEERROR();
RTL_NORETURN void OVERFLOW();
RTL_CHECK void STACKCHECK(std::uint32_t STACK_SIZE);

// ---- Error recording and termination ---------------------------------------

RTL_NORETURN void HANDLEERROR(std::int32_t ERRNO);
RTL_NORETURN void HANDLEERRORFRAME(std::int32_t ERRNO, FRAMEPOINTER FRAME);
RTL_NORETURN void HANDLEERRORADDRFRAME(std::int32_t ERRNO, CODEPOINTER ADDR,
                                                  FRAMEPOINTER FRAME);
RTL_NORETURN void RUNERROR(std::uint16_t W);
RTL_NORETURN void HALT(std::uint8_t ERRNUM);
RTL_CHECK void INTERNALEXIT();
RTL_NORETURN void SYSTEM_EXIT();
RTL_CHECK void DUMP_STACK(TEXT& F, FRAMEPOINTER BP);
SHORTSTRING SYSBACKTRACESTR(CODEPOINTER ADDR);

// ---- Start-up, faults and hand-off -----------------------------------------

extern bool ISCONSOLE;
extern std::uint32_t _SS;  // stack segment at process entry (0 on x86-64)
RTL_NORETURN void EXE_ENTRY();
std::uint32_t CHECKINITIALSTKLEN(std::uint32_t STKLEN);
void SYSINIT_UNIT();      // table entry 1: base run-time start-up
void SYSFINAL_UNIT();     // table entry 1: its finaliser
void RESOURCETABLES_init();      // table entry 3: this program has no
void RESOURCETABLES_finalize();  // resource string tables
void INSTALL_EXCEPTION_HANDLERS();
void REMOVE_EXCEPTION_HANDLERS();
void SYSRESETFPU();
void ZORVOUTPUT();
// Releases the cell buffer of the hand-off's last console capture (called by
// SYSFINAL_UNIT; the hand-off owns the buffer).
void release_console_text();
