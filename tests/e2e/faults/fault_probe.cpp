// A program that ends in one processor fault (or one raised exception), of the
// kind named by the environment variable FAULT_CASE. Before the fault it
// tells on the standard error where the fault will be and which return
// address the report's caller lines must show:
//
//   site LOW HIGH caller ADDRESS within N
//
// (the error address lies in LOW..HIGH; ADDRESS is among the first N caller
// lines, N = 1: it is the first; N = 0: there are none). It changes the
// floating-point state first; an exit procedure, run by the termination that
// follows the fault, tells what the state was then:
//
//   fpu CONTROLWORD MXCSR
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "console/crt.h"
#include "platform/cpu.h"
#include "platform/platform.h"
#include "runtime/checks.h"
#include "runtime/entry.h"
#include "runtime/faults.h"
#include "runtime/termination.h"
#include "runtime/units.h"
#include "textio/text.h"

// A global label on the next instruction.
#define SITE(name) ".globl " ASM_NAME(name) "\n" ASM_NAME(name) ":\n\t"

// Labels placed in the case routines and the recursion below.
extern "C" char SITE_DIVIDE[], SITE_NULL_WRITE[], SITE_ILLEGAL[], SITE_FPU_DIVIDE[],
    SITE_BREAKPOINT[], SITE_PRIVILEGED[], SITE_AFTER_INTO[], SITE_HUGE_FRAME[], SITE_HUGE_FRAME_NO_FRAMES[],
    RECURSE[], RECURSE_RETURN[], RECURSE_END[];

namespace {

void write_stderr(const char* text) {
    platform::DWORD written = 0;
    platform::WriteFile(platform::GetStdHandle(platform::STD_ERROR_HANDLE), text,
                        static_cast<platform::DWORD>(std::strlen(text)), &written, nullptr);
}

void append_hex(char*& out, std::uintptr_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) *out++ = "0123456789ABCDEF"[(value >> (4 * i)) & 0xF];
}

void note_site(const void* low, const void* high, const void* caller, int within) {
    char line[80];
    char* out = line;
    auto put = [&](const char* s) { while (*s) *out++ = *s++; };
    // Every digit of a pointer: a raised fault may lie anywhere.
    constexpr int digits = 2 * sizeof(void*);
    put("site ");
    append_hex(out, reinterpret_cast<std::uintptr_t>(low), digits);
    put(" ");
    append_hex(out, reinterpret_cast<std::uintptr_t>(high), digits);
    put(" caller ");
    append_hex(out, reinterpret_cast<std::uintptr_t>(caller), digits);
    put(" within ");
    *out++ = static_cast<char>('0' + within);
    put("\n");
    *out = '\0';
    write_stderr(line);
}

void note_exact_site(const void* site, const void* caller) { note_site(site, site, caller, 1); }

// The state the faults start from: rounding toward zero, the same faults
// enabled as in the start state.
constexpr std::uint16_t CHANGED_X87 = 0x1F32;
constexpr std::uint32_t CHANGED_MXCSR = 0x7900;

void change_fpu_state() {
    asm volatile("fninit\n\tfldcw %0" : : "m"(CHANGED_X87));
    asm volatile("ldmxcsr %0" : : "m"(CHANGED_MXCSR));
}

void report_fpu_state() {
    std::uint16_t cw;
    std::uint32_t csr;
    asm volatile("fnstcw %0" : "=m"(cw));
    asm volatile("stmxcsr %0" : "=m"(csr));
    cw &= ~0x0040;  // reserved, reads as set
    char line[32];
    char* out = line;
    std::memcpy(out, "fpu ", 4);
    out += 4;
    append_hex(out, cw, 4);
    *out++ = ' ';
    append_hex(out, csr, 8);
    *out++ = '\n';
    *out = '\0';
    write_stderr(line);
}

}  // namespace

// The recursion: a frame of 256 bytes per level, without end, touching each.
#if defined(__x86_64__)
asm(".text\n" SITE(RECURSE) "push %rbp\n\t"
    "mov %rsp, %rbp\n\t"
    "sub $240, %rsp\n\t"
    "movq $0, (%rsp)\n\t"
    "call " ASM_NAME(RECURSE) "\n" SITE(RECURSE_RETURN) "leave\n\t"
    "ret\n" SITE(RECURSE_END) "nop\n");
#elif defined(__i386__)
asm(".text\n" SITE(RECURSE) "push %ebp\n\t"
    "mov %esp, %ebp\n\t"
    "sub $248, %esp\n\t"
    "movl $0, (%esp)\n\t"
    "call " ASM_NAME(RECURSE) "\n" SITE(RECURSE_RETURN) "leave\n\t"
    "ret\n" SITE(RECURSE_END) "nop\n");
#endif

#define CASE extern "C" __attribute__((noinline, noclone))

CASE void divide_by_zero() {
    note_exact_site(SITE_DIVIDE, __builtin_return_address(0));
    int zero = 0, quotient, remainder;
    asm volatile(SITE(SITE_DIVIDE) "idivl %2" : "=a"(quotient), "=d"(remainder) : "r"(zero), "a"(1), "d"(0));
}

CASE void null_write() {
    note_exact_site(SITE_NULL_WRITE, __builtin_return_address(0));
    int* volatile nowhere = nullptr;
    asm volatile(SITE(SITE_NULL_WRITE) "movl $1, (%0)" : : "r"(nowhere) : "memory");
}

CASE void illegal_instruction() {
    note_exact_site(SITE_ILLEGAL, __builtin_return_address(0));
    asm volatile(SITE(SITE_ILLEGAL) "ud2");
}

CASE void unbounded_recursion() {
    // The fault comes at whichever instruction of the recursion first
    // touches the stack's end; each level's caller is the level above.
    note_site(RECURSE, RECURSE_END, RECURSE_RETURN, 1);
    auto recurse = reinterpret_cast<void (*)()>(reinterpret_cast<std::uintptr_t>(RECURSE));
    recurse();
}

#if !defined(_WIN32)
// The stack's size limit; the probe ends when there is none.
std::uintptr_t stack_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        write_stderr("no stack limit\n");
        platform::ExitProcess(1);
    }
    return limit.rlim_cur;
}

// Raises the stack's size limit by EXTRA bytes, as a program may after
// start-up; returns the limit before.
std::uintptr_t raise_stack_limit(std::uintptr_t extra) {
    const std::uintptr_t before = stack_limit();
    rlimit limit{};
    getrlimit(RLIMIT_STACK, &limit);
    limit.rlim_cur = before + extra;
    if (setrlimit(RLIMIT_STACK, &limit) != 0) {
        write_stderr("cannot raise the stack limit\n");
        platform::ExitProcess(1);
    }
    return before;
}

// A frame larger than all the stack may grow to, touched first at its far
// end, as code without stack probes does: the fault lies far below the
// stack's reach, and the stack pointer with it. (Windows cannot even hand
// such a fault to the filter: the system ends the process.)
CASE void huge_frame() {
    note_exact_site(SITE_HUGE_FRAME, __builtin_return_address(0));
    const std::uintptr_t frame = stack_limit() + 2 * 1024 * 1024;
    asm volatile("mov %%rsp, %%rbx\n\t"
                 "sub %0, %%rsp\n\t" SITE(SITE_HUGE_FRAME) "movq $0, (%%rsp)\n\t"
                 "mov %%rbx, %%rsp" : : "r"(frame) : "rbx", "memory");
}

// The huge frame with the frame pointer in the never-mapped first page: the
// report's walk of the frames faults at once, on the reserve stack the error
// path runs on after the overflow. That fault ends only the walk: the
// report shows no caller lines.
CASE void huge_frame_without_frames() {
    note_site(SITE_HUGE_FRAME_NO_FRAMES, SITE_HUGE_FRAME_NO_FRAMES, nullptr, 0);
    const std::uintptr_t frame = stack_limit() + 2 * 1024 * 1024;
    asm volatile("push %%rbp\n\t"
                 "mov %%rsp, %%rbx\n\t"
                 "mov $64, %%rbp\n\t"
                 "sub %0, %%rsp\n\t" SITE(SITE_HUGE_FRAME_NO_FRAMES) "movq $0, (%%rsp)\n\t"
                 "mov %%rbx, %%rsp\n\t"
                 "pop %%rbp" : : "r"(frame) : "rbx", "memory");
}

// The recursion, after the stack's limit was raised above the one the
// program started with.
CASE void raised_limit_recursion() {
    raise_stack_limit(8 * 1024 * 1024);
    unbounded_recursion();
}

// Frames of 64 KiB, down to BYTES below the first, then a null write.
CASE void go_deep(std::uintptr_t bytes) {
    volatile char frame[64 * 1024];
    frame[0] = 0;
    if (bytes > sizeof frame)
        go_deep(bytes - sizeof frame);
    else
        null_write();
    frame[1] = frame[0];  // no tail call
}

// A wild pointer while the stack, under a limit raised after start-up,
// reaches deeper than the limit the program started with: an access
// violation, not an overflow.
CASE void deep_null_write() {
    const std::uintptr_t start_limit = raise_stack_limit(8 * 1024 * 1024);
    go_deep(start_limit + 1024 * 1024);
}

// The stack pointer in the kernel's half of the address space, above the
// stack: an access violation, and its error path has no stack to run on and
// faults in turn.
CASE void wild_stack_pointer() {
    asm volatile("mov %%rsp, %%rbx\n\t"
                 "mov %0, %%rsp\n\t"
                 "push $0\n\t"
                 "mov %%rbx, %%rsp" : : "r"(std::uintptr_t{0xFFFF800000100000}) : "rbx", "memory");
}
#endif

CASE void fpu_divide_by_zero() {
    static const double one = 1.0;
    note_exact_site(SITE_FPU_DIVIDE, __builtin_return_address(0));
#if defined(__x86_64__)
    asm volatile("movsd %0, %%xmm0\n\t"
                 "xorpd %%xmm1, %%xmm1\n\t" SITE(SITE_FPU_DIVIDE) "divsd %%xmm1, %%xmm0"
                 : : "m"(one) : "xmm0", "xmm1");
#else
    // The x87 unit reports the division at the next instruction that waits.
    asm volatile("fldz\n\t"
                 "fldl %0\n\t"
                 "fdiv %%st(1), %%st\n\t" SITE(SITE_FPU_DIVIDE) "fwait"
                 : : "m"(one));
#endif
}

CASE void breakpoint() {
    note_exact_site(SITE_BREAKPOINT, __builtin_return_address(0));
    asm volatile(SITE(SITE_BREAKPOINT) "int3");
}

CASE void privileged_instruction() {
    note_exact_site(SITE_PRIVILEGED, __builtin_return_address(0));
    asm volatile(SITE(SITE_PRIVILEGED) "hlt");
}

#if defined(__i386__)
CASE void integer_overflow() {
    // INTO traps after itself: the processor reports the next instruction.
    note_exact_site(SITE_AFTER_INTO, __builtin_return_address(0));
    asm volatile("movl $0x7FFFFFFF, %%eax\n\t"
                 "addl $1, %%eax\n\t"
                 "into\n" SITE(SITE_AFTER_INTO) "nop" : : : "eax");
}
#endif

// A raised exception reaches the filter with the context the system
// captured inside its raising routine: the error address lies there, and the
// raising routine's caller shows a few lines down.
CASE void raise_status(platform::DWORD status) {
    note_site(nullptr, reinterpret_cast<void*>(~std::uintptr_t{0}), __builtin_return_address(0), 3);
    platform::RaiseException(status, 0, 0, nullptr);
}

// With every redirection slot taken the handler declines the fault.
CASE void declined_null_write() {
    EXCEPTLEVEL = MAXEXCEPTIONLEVEL;
    null_write();
}

CASE void wait_for_interrupt() {
    write_stderr("waiting\n");
    for (volatile std::uint64_t i = 0; i < 40000000000ull;) i = i + 1;
}

// No fault: a line on the console through OUTPUT (the console device), in
// yellow on blue, then the normal end.
CASE void write_and_end() {
    static const char text[] = "hand-off probe";
    TEXTATTR = 0x1E;
    write_text_pchar_as_array(0, get_output(), text, sizeof text - 1, false);
    IOCHECK();
    writeln_end(get_output());
    IOCHECK();
}

namespace {
struct Case {
    const char* name;
    void (*run)();
};
const Case CASES[] = {
    {"divide_by_zero", divide_by_zero},
    {"null_write", null_write},
    {"illegal_instruction", illegal_instruction},
    {"unbounded_recursion", unbounded_recursion},
#if !defined(_WIN32)
    {"huge_frame", huge_frame},
    {"huge_frame_without_frames", huge_frame_without_frames},
    {"raised_limit_recursion", raised_limit_recursion},
    {"deep_null_write", deep_null_write},
    {"wild_stack_pointer", wild_stack_pointer},
#endif
    {"fpu_divide_by_zero", fpu_divide_by_zero},
    {"breakpoint", breakpoint},
    {"privileged_instruction", privileged_instruction},
#if defined(__i386__)
    {"integer_overflow", integer_overflow},
#endif
    {"raised_in_page_error", [] { raise_status(platform::STATUS_IN_PAGE_ERROR); }},
    {"raised_breakpoint", [] { raise_status(platform::STATUS_BREAKPOINT); }},
    {"raised_integer_overflow", [] { raise_status(platform::STATUS_INTEGER_OVERFLOW); }},
    {"raised_privileged_instruction", [] { raise_status(platform::STATUS_PRIVILEGED_INSTRUCTION); }},
    {"raised_array_bounds", [] { raise_status(platform::STATUS_ARRAY_BOUNDS_EXCEEDED); }},
    {"declined", declined_null_write},
    {"interrupt", wait_for_interrupt},
    {"normal", write_and_end},
};
}  // namespace

int main() {
    INITIALIZEUNITS();
    EXITPROC = &report_fpu_state;
    const char* wanted = std::getenv("FAULT_CASE");
    for (const Case& c : CASES) {
        if (wanted && std::strcmp(wanted, c.name) == 0) {
            change_fpu_state();
            c.run();
            if (c.run != write_and_end) write_stderr("no fault\n");
        }
    }
    DO_EXIT();
}
