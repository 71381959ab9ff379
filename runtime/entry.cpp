// Process entry. The programs are linked with process_entry as their entry
// point (see massiv_entry in runtime/CMakeLists.txt): it marks the program as
// a console program and calls EXE_ENTRY, which records the stack top, clears
// the frame register and calls the main program. The main program's frame
// thus links to nil and every backtrace ends with one line for EXE_ENTRY.
#include <cstdint>

#include "runtime/faults.h"
#include "runtime/frames.h"
#include "runtime/entry.h"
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

#if defined(_WIN32)

// The executable's entry point, called by the system loader.
extern "C" __attribute__((force_align_arg_pointer, noreturn)) void process_entry() {
    ISCONSOLE = true;
    EXE_ENTRY();
}

#else

// Called by the C library's start-up in place of main, once the C library
// (and the constructors of the program) are initialised.
extern "C" __attribute__((noreturn, used)) int process_entry_shim(int, char**, char**) {
    ISCONSOLE = true;
    EXE_ENTRY();
}

// The ELF entry point, standing in for the C library's own: it hands
// __libc_start_main the shim instead of main. On entry the stack holds argc,
// then argv; %rdx holds the dynamic loader's finaliser.
asm(R"(
    .text
    .globl process_entry
    .type process_entry, @function
process_entry:
    .cfi_startproc
    .cfi_undefined rip
    xor %ebp, %ebp
    mov %rdx, %r9
    pop %rsi
    mov %rsp, %rdx
    and $-16, %rsp
    push %rax
    push %rsp
    xor %r8d, %r8d
    xor %ecx, %ecx
    mov $process_entry_shim, %rdi
    call *__libc_start_main@GOTPCREL(%rip)
    hlt
    .cfi_endproc
    .size process_entry, . - process_entry
)");

#endif
