// Fault translation: the operating system hands every exception nobody else
// takes to the fault handler (SYSWIN32_I386_EXCEPTION_HANDLER on win32),
// which maps its status to a run-time error, notes the faulting instruction
// in a redirection slot and lets the faulting thread resume in
// JUMPTOHANDLEERRORFRAME; that routine turns the fault into an ordinary
// run-time error report whose error address is the faulting instruction and
// whose first caller line is the faulting routine's caller.
#include "runtime/faults.h"

#include <cstddef>

#include "platform/cpu.h"
#include "runtime/entry.h"
#include "runtime/errors.h"
#include "runtime/termination.h"

using namespace platform;

std::uint8_t EXCEPTLEVEL;
CODEPOINTER EXCEPTEIP[MAXEXCEPTIONLEVEL];
std::uint8_t EXCEPTERROR[MAXEXCEPTIONLEVEL];
bool RESETFPU[MAXEXCEPTIONLEVEL];

// The error path reads the slots byte by byte.
static_assert(sizeof(bool) == 1);

namespace {

// One row of the mapping from an exception status to a run-time error.
struct StatusRow {
    DWORD status;
    std::uint8_t error;
    bool reset_fpu;  // whether the floating-point unit is reset before the error
};

// Access violations are not in here: they first go through the prefetch test.
constexpr StatusRow status_table[] = {
    {STATUS_ILLEGAL_INSTRUCTION, 216, true},
    {STATUS_ARRAY_BOUNDS_EXCEEDED, 201, false},
    {STATUS_FLOAT_DENORMAL_OPERAND, 206, true},
    {STATUS_FLOAT_DIVIDE_BY_ZERO, 200, true},
    {STATUS_FLOAT_INEXACT_RESULT, 207, true},
    {STATUS_FLOAT_INVALID_OPERATION, 207, true},
    {STATUS_FLOAT_OVERFLOW, 205, true},
    {STATUS_FLOAT_STACK_CHECK, 207, true},
    {STATUS_FLOAT_UNDERFLOW, 206, true},
    {STATUS_INTEGER_DIVIDE_BY_ZERO, 200, true},
    {STATUS_INTEGER_OVERFLOW, 215, false},
    {STATUS_PRIVILEGED_INSTRUCTION, 218, false},
    {STATUS_STACK_OVERFLOW, 202, false},
    {STATUS_CONTROL_C_EXIT, 217, true},
};

constexpr DWORD error_severity = 0xC0000000u;

// The error the faulting thread was last sent on to the error path with.
std::uint8_t redirected_error = 0;

// A fault in the error path itself, before it recorded the error it carries
// (fault_error_pending still set). Sent there again, the thread would fault
// again at the same place (the error path has no stack left to run on,
// say), again and again. The program ends at once with that error's exit
// status instead; the report the error path was on its way to is not
// written.
[[noreturn]] void end_in_error_path() {
    ERRORCODE = redirected_error;
    REMOVE_EXCEPTION_HANDLERS();
    ExitProcess(redirected_error);
}

// Error of any status the table does not list: 217 for error severity,
// 255 otherwise.
StatusRow map_status(DWORD status) {
    for (const StatusRow& row : status_table)
        if (row.status == status) return row;
    if ((status & error_severity) == error_severity) return {status, 217, true};
    return {status, 255, true};
}

}  // namespace

RTL_CHECK bool IS_PREFETCH(CODEPOINTER P) {
    std::uint8_t bytes[16];
    std::size_t read = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), P, bytes, sizeof bytes, &read))
        return false;
    return is_prefetch_instruction(bytes, read);
}

RTL_CHECK LONG FAULT_HANDLER(TEXCEPTIONPOINTERS* EXCEP) {
    LONG RES = EXCEPTION_CONTINUE_SEARCH;
    CONTEXT& context = *EXCEP->ContextRecord;
    EXCEPTION_RECORD& record = *EXCEP->ExceptionRecord;
    // On the native build both are 0: 64-bit mode has no stack segment to
    // tell apart.
    if (context.SegSs != _SS) return RES;

    std::uint8_t ERR = 0;
    bool MUST_RESET_FPU = true;
    if (record.ExceptionCode == STATUS_ACCESS_VIOLATION) {
        if (IS_PREFETCH(reinterpret_cast<CODEPOINTER>(context.Eip))) {
            // Some processors fault on a prefetch of an unmapped address;
            // the thread retries the same instruction.
            record.ExceptionCode = 0;
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        ERR = 216;
    } else {
        StatusRow row = map_status(record.ExceptionCode);
        ERR = row.error;
        MUST_RESET_FPU = row.reset_fpu;
    }

    if (ERR != 0 && EXCEPTLEVEL < MAXEXCEPTIONLEVEL) {
        if (fault_error_pending) end_in_error_path();
        EXCEPTEIP[EXCEPTLEVEL] = reinterpret_cast<CODEPOINTER>(context.Eip);
        EXCEPTERROR[EXCEPTLEVEL] = ERR;
        RESETFPU[EXCEPTLEVEL] = MUST_RESET_FPU;
        redirected_error = ERR;
        EXCEPTLEVEL = static_cast<std::uint8_t>(EXCEPTLEVEL + 1);
        context.Eip = reinterpret_cast<std::uintptr_t>(&JUMPTOHANDLEERRORFRAME);
        fault_error_pending = true;
        record.ExceptionCode = 0;
        RES = EXCEPTION_CONTINUE_EXECUTION;
    }
    // With all slots taken the handler declines: the system ends the process.
    return RES;
}

void INSTALL_EXCEPTION_HANDLERS() { SetUnhandledExceptionFilter(&FAULT_HANDLER); }

void REMOVE_EXCEPTION_HANDLERS() { SetUnhandledExceptionFilter(nullptr); }

// The floating-point reset and the error path, written for each processor in
// platform/cpu/<processor>.h.

void SYSRESETFPU() { reset_floating_point(DEFAULT8087CW, MXCSR); }

// Entered in place of the faulting instruction; see CPU_ERROR_PATH.
extern "C" __attribute__((naked)) void JUMPTOHANDLEERRORFRAME() {
    asm volatile(
        CPU_ERROR_PATH
        :
        : [level] "i"(&EXCEPTLEVEL), [eip] "i"(EXCEPTEIP), [error] "i"(EXCEPTERROR),
          [reset] "i"(RESETFPU), [resetfpu] "i"(&SYSRESETFPU), [handle] "i"(&HANDLEERRORADDRFRAME));
}
