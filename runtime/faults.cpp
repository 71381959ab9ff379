// Fault translation: the operating system hands every exception nobody else
// takes to SYSWIN32_I386_EXCEPTION_HANDLER, which maps its status to a
// run-time error, notes the faulting instruction in a redirection slot and
// lets the faulting thread resume in JUMPTOHANDLEERRORFRAME; that routine
// turns the fault into an ordinary run-time error report whose error address
// is the faulting instruction and whose first caller line is the faulting
// routine's caller.
#include "runtime/faults.h"

#include <cpuid.h>

#include <cstddef>

#include "runtime/entry.h"
#include "runtime/errors.h"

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
constexpr StatusRow STATUS_TABLE[] = {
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

constexpr DWORD SEVERITY_ERROR = 0xC0000000u;

// Error of any status the table does not list: 217 for error severity,
// 255 otherwise.
StatusRow map_status(DWORD status) {
    for (const StatusRow& row : STATUS_TABLE)
        if (row.status == status) return row;
    if ((status & SEVERITY_ERROR) == SEVERITY_ERROR) return {status, 217, true};
    return {status, 255, true};
}

bool is_instruction_prefix(std::uint8_t b) {
    switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E:  // segment overrides
    case 0x64: case 0x65:                        // FS, GS
    case 0x66: case 0x67:                        // operand and address size
    case 0xF0: case 0xF2: case 0xF3:             // LOCK, REPNE, REP
        return true;
    default:
        return false;
    }
}

}  // namespace

RTL_CHECK bool IS_PREFETCH(CODEPOINTER P) {
    std::uint8_t INSTRBYTES[16];
    std::size_t read = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), P, INSTRBYTES, sizeof INSTRBYTES, &read))
        return false;
    // At most 15 bytes are scanned; the byte after the opcode's first is
    // therefore always among the 16 read.
    for (int i = 0; i < 15; ++i) {
        std::uint8_t b = INSTRBYTES[i];
        if (is_instruction_prefix(b)) continue;
        return b == 0x0F && (INSTRBYTES[i + 1] == 0x0D || INSTRBYTES[i + 1] == 0x18);
    }
    return false;
}

RTL_CHECK LONG SYSWIN32_I386_EXCEPTION_HANDLER(TEXCEPTIONPOINTERS* EXCEP) {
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
        EXCEPTEIP[EXCEPTLEVEL] = reinterpret_cast<CODEPOINTER>(context.Eip);
        EXCEPTERROR[EXCEPTLEVEL] = ERR;
        RESETFPU[EXCEPTLEVEL] = MUST_RESET_FPU;
        EXCEPTLEVEL = static_cast<std::uint8_t>(EXCEPTLEVEL + 1);
        context.Eip = reinterpret_cast<std::uintptr_t>(&JUMPTOHANDLEERRORFRAME);
        record.ExceptionCode = 0;
        RES = EXCEPTION_CONTINUE_EXECUTION;
    }
    // With all slots taken the handler declines: the system ends the process.
    return RES;
}

void INSTALL_EXCEPTION_HANDLERS() { SetUnhandledExceptionFilter(&SYSWIN32_I386_EXCEPTION_HANDLER); }

void REMOVE_EXCEPTION_HANDLERS() { SetUnhandledExceptionFilter(nullptr); }

// ---- Processor-specific parts ----------------------------------------------

#if defined(__i386__)

namespace {
bool processor_has_sse() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx & bit_SSE) != 0;
}
}  // namespace

std::uint32_t current_stack_segment() {
    std::uint16_t selector;
    asm volatile("movw %%ss, %0" : "=r"(selector));
    return selector;
}

void SYSRESETFPU() {
    asm volatile("fninit\n\tfldcw %0" : : "m"(DEFAULT8087CW));
    if (processor_has_sse()) asm volatile("ldmxcsr %0" : : "m"(MXCSR));
}

// Runs with the faulting thread's registers: EBP is the faulting routine's
// frame. The redirection's values are kept in callee-saved registers across
// SYSRESETFPU. The stack is aligned as a call would leave it, then the
// arguments and the faulting address as return address are pushed, so that
// HANDLEERRORADDRFRAME(ERRNO, ADDR, FRAME) starts as if the faulting
// instruction had called it.
extern "C" __attribute__((naked)) void JUMPTOHANDLEERRORFRAME() {
    asm volatile(
        "movl %%ebp, %%esi\n\t"              // 1. the faulting frame
        "movzbl %c[level], %%eax\n\t"        // 2. take up the newest slot
        "testl %%eax, %%eax\n\t"
        "jz 1f\n\t"
        "decl %%eax\n\t"
        "movb %%al, %c[level]\n"
        "1:\n\t"
        "movl %c[eip](,%%eax,4), %%edi\n\t"  //    its faulting address
        "movzbl %c[error](%%eax), %%ebx\n\t" //    its error number
        "movzbl %c[reset](%%eax), %%ecx\n\t" //    whether to reset the FPU
        "andl $-16, %%esp\n\t"
        "testl %%ecx, %%ecx\n\t"             // 3.
        "jz 2f\n\t"
        "call %P[resetfpu]\n"
        "2:\n\t"
        "subl $4, %%esp\n\t"                 // 4. three arguments and the
        "pushl %%esi\n\t"                    //    return address end 16-aligned
        "pushl %%edi\n\t"
        "pushl %%ebx\n\t"
        "pushl %%edi\n\t"
        "movl %%esi, %%ebp\n\t"
        "jmp %P[handle]"
        :
        : [level] "i"(&EXCEPTLEVEL), [eip] "i"(EXCEPTEIP), [error] "i"(EXCEPTERROR),
          [reset] "i"(RESETFPU), [resetfpu] "i"(&SYSRESETFPU), [handle] "i"(&HANDLEERRORADDRFRAME));
}

#elif defined(__x86_64__)

std::uint32_t current_stack_segment() { return 0; }

void SYSRESETFPU() {
    asm volatile("fninit\n\tfldcw %0" : : "m"(DEFAULT8087CW));
    asm volatile("ldmxcsr %0" : : "m"(MXCSR));
}

// As the i386 variant, with the arguments in registers (ERRNO in EDI, ADDR in
// RSI, FRAME in RDX) and the values kept in R12 to R14 across SYSRESETFPU.
extern "C" __attribute__((naked)) void JUMPTOHANDLEERRORFRAME() {
    asm volatile(
        "movq %%rbp, %%r12\n\t"                  // 1. the faulting frame
        "movzbl %c[level](%%rip), %%eax\n\t"     // 2. take up the newest slot
        "testl %%eax, %%eax\n\t"
        "jz 1f\n\t"
        "decl %%eax\n\t"
        "movb %%al, %c[level](%%rip)\n"
        "1:\n\t"
        "leaq %c[eip](%%rip), %%rdx\n\t"
        "movq (%%rdx,%%rax,8), %%r13\n\t"        //    its faulting address
        "leaq %c[error](%%rip), %%rdx\n\t"
        "movzbl (%%rdx,%%rax), %%r14d\n\t"       //    its error number
        "leaq %c[reset](%%rip), %%rdx\n\t"
        "movzbl (%%rdx,%%rax), %%ecx\n\t"        //    whether to reset the FPU
        "andq $-16, %%rsp\n\t"
        "testl %%ecx, %%ecx\n\t"                 // 3.
        "jz 2f\n\t"
        "call %P[resetfpu]\n"
        "2:\n\t"
        "movl %%r14d, %%edi\n\t"                 // 4.
        "movq %%r13, %%rsi\n\t"
        "movq %%r12, %%rdx\n\t"
        "pushq %%r13\n\t"
        "movq %%r12, %%rbp\n\t"
        "jmp %P[handle]"
        :
        : [level] "i"(&EXCEPTLEVEL), [eip] "i"(EXCEPTEIP), [error] "i"(EXCEPTERROR),
          [reset] "i"(RESETFPU), [resetfpu] "i"(&SYSRESETFPU), [handle] "i"(&HANDLEERRORADDRFRAME));
}

#else
#error "fault translation is written for i386 and x86-64 processors"
#endif
