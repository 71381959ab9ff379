// The ELF entry point: it lets the C library start up (and the constructors
// of the program run), then marks the program as a console program and goes
// on to the run-time's EXE_ENTRY.
#include "platform/process_entry.h"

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
