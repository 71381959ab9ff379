// The x86-64 processor's pieces of the run-time (see platform/cpu.h).
#pragma once

#include <cstdint>

#include "platform/cpu/x86_instructions.h"

__attribute__((always_inline)) inline std::uintptr_t current_stack_pointer() {
    std::uintptr_t sp;
    asm volatile("mov %%rsp, %0" : "=r"(sp));
    return sp;
}

// 0: 64-bit mode has no stack segment to tell apart (the platform reports 0
// for a faulting context's too).
inline std::uint32_t current_stack_segment() { return 0; }

inline void reset_floating_point(const std::uint16_t& control_word, const std::uint32_t& mxcsr) {
    asm volatile("fninit\n\tfldcw %0" : : "m"(control_word));
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

// As the i386 variant (platform/cpu/x86.h), with the arguments in registers
// (ERRNUM in EDI, ADDR in RSI, FRAME in RDX) and the values kept in R12 to
// R14 across SYSRESETFPU.
#define CPU_ERROR_PATH                                                  \
    "movq %%rbp, %%r12\n\t"                  /* 1. the faulting frame */ \
    "movzbl %c[level](%%rip), %%eax\n\t"     /* 2. take up the newest slot */ \
    "testl %%eax, %%eax\n\t"                                            \
    "jz 1f\n\t"                                                         \
    "decl %%eax\n\t"                                                    \
    "movb %%al, %c[level](%%rip)\n"                                     \
    "1:\n\t"                                                            \
    "leaq %c[eip](%%rip), %%rdx\n\t"                                    \
    "movq (%%rdx,%%rax,8), %%r13\n\t"        /*    its faulting address */ \
    "leaq %c[error](%%rip), %%rdx\n\t"                                  \
    "movzbl (%%rdx,%%rax), %%r14d\n\t"       /*    its error number */  \
    "leaq %c[reset](%%rip), %%rdx\n\t"                                  \
    "movzbl (%%rdx,%%rax), %%ecx\n\t"        /*    whether to reset the FPU */ \
    "andq $-16, %%rsp\n\t"                                              \
    "testl %%ecx, %%ecx\n\t"                 /* 3. */                   \
    "jz 2f\n\t"                                                         \
    "call %P[resetfpu]\n"                                               \
    "2:\n\t"                                                            \
    "movl %%r14d, %%edi\n\t"                 /* 4. */                   \
    "movq %%r13, %%rsi\n\t"                                             \
    "movq %%r12, %%rdx\n\t"                                             \
    "pushq %%r13\n\t"                                                   \
    "movq %%r12, %%rbp\n\t"                                             \
    "jmp %P[handle]"

#define CPU_CALL_WITH_NIL_FRAME(first, then)  \
    asm volatile(                             \
        "xor %%ebp, %%ebp\n\t"                \
        "and $-16, %%rsp\n\t"                 \
        "call " ASM_NAME(first) "\n\t"        \
        "call " ASM_NAME(then) "\n\t"         \
        "hlt" ::: "memory")
