// The i386 processor's pieces of the run-time (see platform/cpu.h).
#pragma once

#include <cpuid.h>

#include <cstdint>

#include "platform/cpu/x86_instructions.h"

__attribute__((always_inline)) inline std::uintptr_t current_stack_pointer() {
    std::uintptr_t sp;
    asm volatile("mov %%esp, %0" : "=r"(sp));
    return sp;
}

// The stack segment selector the processor holds now; EXE_ENTRY records it
// in _SS.
inline std::uint32_t current_stack_segment() {
    std::uint16_t selector;
    asm volatile("movw %%ss, %0" : "=r"(selector));
    return selector;
}

inline bool processor_has_sse() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx & bit_SSE) != 0;
}

inline void reset_floating_point(const std::uint16_t& control_word, const std::uint32_t& mxcsr) {
    asm volatile("fninit\n\tfldcw %0" : : "m"(control_word));
    if (processor_has_sse()) asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

// Runs with the faulting thread's registers: EBP is the faulting routine's
// frame. The redirection's values are kept in callee-saved registers across
// SYSRESETFPU. The stack is aligned as a call would leave it, then the
// arguments and the faulting address as return address are pushed, so that
// HANDLEERRORADDRFRAME(ERRNUM, ADDR, FRAME) starts as if the faulting
// instruction had called it. Operands: [level] EXCEPTLEVEL, [eip]
// EXCEPTEIP, [error] EXCEPTERROR, [reset] RESETFPU, [resetfpu] SYSRESETFPU,
// [handle] HANDLEERRORADDRFRAME, all addresses.
#define CPU_ERROR_PATH                                                  \
    "movl %%ebp, %%esi\n\t"              /* 1. the faulting frame */    \
    "movzbl %c[level], %%eax\n\t"        /* 2. take up the newest slot */ \
    "testl %%eax, %%eax\n\t"                                            \
    "jz 1f\n\t"                                                         \
    "decl %%eax\n\t"                                                    \
    "movb %%al, %c[level]\n"                                            \
    "1:\n\t"                                                            \
    "movl %c[eip](,%%eax,4), %%edi\n\t"  /*    its faulting address */  \
    "movzbl %c[error](%%eax), %%ebx\n\t" /*    its error number */      \
    "movzbl %c[reset](%%eax), %%ecx\n\t" /*    whether to reset the FPU */ \
    "andl $-16, %%esp\n\t"                                              \
    "testl %%ecx, %%ecx\n\t"             /* 3. */                       \
    "jz 2f\n\t"                                                         \
    "call %P[resetfpu]\n"                                               \
    "2:\n\t"                                                            \
    "subl $4, %%esp\n\t"                 /* 4. three arguments and the */ \
    "pushl %%esi\n\t"                    /*    return address end 16-aligned */ \
    "pushl %%edi\n\t"                                                   \
    "pushl %%ebx\n\t"                                                   \
    "pushl %%edi\n\t"                                                   \
    "movl %%esi, %%ebp\n\t"                                             \
    "jmp %P[handle]"

#define CPU_CALL_WITH_NIL_FRAME(first, then)  \
    asm volatile(                             \
        "xor %%ebp, %%ebp\n\t"                \
        "and $-16, %%esp\n\t"                 \
        "call " ASM_NAME(first) "\n\t"        \
        "call " ASM_NAME(then) "\n\t"         \
        "hlt" ::: "memory")
