// STACKCHECK(16) at exact distances from STACKBOTTOM: it returns while more
// than 16400 bytes are left, raises 202 at 16400, and after that failure
// every check returns without a test.
//
// check_stack_at(sp, size) calls STACKCHECK(size) with the stack pointer set
// to exactly sp at the call (sp is 16-byte aligned and lies in a stack area
// of main's own frame, so frames still grow downwards from main's).
#include "runtime/stack.h"
#include "test_program.h"

extern "C" void check_stack_at(std::uintptr_t sp, std::uint32_t size);

#if defined(__x86_64__)
asm(R"(
    .text
    .globl check_stack_at
check_stack_at:
    push %rbp
    mov %rsp, %rbp
    mov %rdi, %rsp
    mov %esi, %edi
    call STACKCHECK
    mov %rbp, %rsp
    pop %rbp
    ret
)");
#elif defined(__i386__)
asm(R"(
    .text
    .globl _check_stack_at
_check_stack_at:
    push %ebp
    mov %esp, %ebp
    mov 8(%ebp), %eax
    mov 12(%ebp), %ecx
    lea 4(%eax), %esp
    push %ecx
    call _STACKCHECK
    mov %ebp, %esp
    pop %ebp
    ret
)");
#endif

std::uintptr_t checked_sp;

void after_failure() {
    STACKCHECK(16);  // the stack pointer now lies below STACKBOTTOM + 16400
    say("check after the failure returned");
}

int main() {
    start_test_program();
    // The stack below this point is where termination will run.
    volatile unsigned char area[128 * 1024];
    area[0] = 0;
    checked_sp = (reinterpret_cast<std::uintptr_t>(&area[0]) + 100 * 1024) & ~std::uintptr_t{15};

    STACKBOTTOM = checked_sp - 16401;
    check_stack_at(checked_sp, 16);
    say("check with 16401 bytes left returned");

    EXITPROC = after_failure;
    STACKBOTTOM = checked_sp - 16400;
    check_stack_at(checked_sp, 16);
    say("check with 16400 bytes left returned");  // must not be reached
    DO_EXIT();
}
