// The program's start. The programs are linked with the backend's process
// entry as their entry point (massiv_entry, platform/process_entry.h): it
// marks the program as a console program and calls EXE_ENTRY, which records
// the stack top, clears the frame register and calls the main program. The
// main program's frame thus links to nil and every backtrace ends with one
// line for EXE_ENTRY.
#include <cstdint>

#include "platform/process_entry.h"
#include "runtime/entry.h"
#include "runtime/faults.h"
#include "runtime/frames.h"
#include "runtime/stack.h"
#include "runtime/termination.h"

bool ISCONSOLE = false;
std::uint32_t _SS = 0;

// The symbol name of a C-level name in assembly (i686 Windows prefixes "_").
#define ASM_NAME_PREFIX_(p) #p
#define ASM_NAME_PREFIX(p) ASM_NAME_PREFIX_(p)
#define ASM_NAME(name) ASM_NAME_PREFIX(__USER_LABEL_PREFIX__) #name

void EXE_ENTRY() {
    INSTALL_EXCEPTION_HANDLERS();
    STACKTOP = current_stack_pointer();
    _SS = current_stack_segment();
    SYSRESETFPU();
    // With the frame register nil, main's saved frame is nil. Nothing of this
    // frame is used afterwards: main ends in DO_EXIT, and should it return,
    // SYSTEM_EXIT follows directly.
#if defined(__x86_64__)
    asm volatile(
        "xor %%ebp, %%ebp\n\t"
        "and $-16, %%rsp\n\t"
        "call " ASM_NAME(main) "\n\t"
        "call " ASM_NAME(SYSTEM_EXIT) "\n\t"
        "hlt" ::: "memory");
#elif defined(__i386__)
    asm volatile(
        "xor %%ebp, %%ebp\n\t"
        "and $-16, %%esp\n\t"
        "call " ASM_NAME(main) "\n\t"
        "call " ASM_NAME(SYSTEM_EXIT) "\n\t"
        "hlt" ::: "memory");
#endif
    __builtin_unreachable();
}
