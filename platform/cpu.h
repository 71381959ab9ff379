// The processor: what the run-time writes for it, one header per processor
// (platform/cpu/x86.h for i386, platform/cpu/x86_64.h for x86-64), each
// with the same pieces:
//   current_stack_pointer()       the stack pointer where it is used
//   current_stack_segment()       the stack segment selector, 0 where none
//   reset_floating_point(CW, MX)  the x87 control word and the SSE state
//   CPU_ERROR_PATH                the body of the fault translation's error
//                                 path (JUMPTOHANDLEERRORFRAME)
//   CPU_CALL_WITH_NIL_FRAME(first, then)
//                                 calls FIRST with the frame register nil,
//                                 then THEN; never returns
//   is_instruction_prefix(b)      a prefix byte the decoding skips
//   is_prefetch_instruction(bytes, count)
//                                 whether the bytes hold a prefetch
//                                 (both in platform/cpu/x86_instructions.h)
// The frame-pointer chain, the same on both, is platform/cpu/frames.h.
#pragma once

// The symbol name of a C-level name in assembly (i686 Windows prefixes "_").
#define ASM_NAME_PREFIX_(p) #p
#define ASM_NAME_PREFIX(p) ASM_NAME_PREFIX_(p)
#define ASM_NAME(name) ASM_NAME_PREFIX(__USER_LABEL_PREFIX__) #name

#if defined(__x86_64__)
#include "platform/cpu/x86_64.h"
#elif defined(__i386__)
#include "platform/cpu/x86.h"
#else
#error "the run-time is written for i386 and x86-64 processors"
#endif
