// The unhandled-exception filter over POSIX signals. A processor fault
// arrives as a signal; its handler runs on an alternate signal stack (so that
// a stack overflow can be handled at all), names the fault by the Windows
// status code that stands for it, hands the filter our exception record and
// the faulting thread's context, and writes the context back: the thread then
// resumes where the filter said, in the run-time's error path. When the filter
// declines, the signal's default action ends the process.
//
// Signals and the status codes that stand for them (the run-time's mapping
// table turns the status into the error number):
//
//   signal   si_code / condition                status                          error
//   SIGFPE   FPE_INTDIV                         STATUS_INTEGER_DIVIDE_BY_ZERO   200
//   SIGFPE   FPE_INTOVF                         STATUS_INTEGER_OVERFLOW         215
//   SIGFPE   FPE_FLTDIV                         STATUS_FLOAT_DIVIDE_BY_ZERO     200
//   SIGFPE   FPE_FLTOVF                         STATUS_FLOAT_OVERFLOW           205
//   SIGFPE   FPE_FLTUND (underflow, denormal)   STATUS_FLOAT_UNDERFLOW          206
//   SIGFPE   FPE_FLTRES                         STATUS_FLOAT_INEXACT_RESULT     207
//   SIGFPE   FPE_FLTINV                         STATUS_FLOAT_INVALID_OPERATION  207
//   SIGFPE   FPE_FLTSUB                         STATUS_ARRAY_BOUNDS_EXCEEDED    201
//   SIGSEGV  address in the stack or the gap    STATUS_STACK_OVERFLOW           202
//            below it (the stack cannot grow),
//            or the stack pointer below the
//            stack's lowest address
//   SIGSEGV  SEGV_BNDERR                        STATUS_ARRAY_BOUNDS_EXCEEDED    201
//   SIGSEGV  SI_KERNEL at a privileged          STATUS_PRIVILEGED_INSTRUCTION   218
//            instruction (hlt, cli, in, ...)
//   SIGSEGV  any other fault                    STATUS_ACCESS_VIOLATION         216
//   SIGILL   ILL_PRVOPC, ILL_PRVREG             STATUS_PRIVILEGED_INSTRUCTION   218
//   SIGILL   any other                          STATUS_ILLEGAL_INSTRUCTION      216
//   SIGTRAP  TRAP_TRACE                         STATUS_SINGLE_STEP              255
//   SIGTRAP  any other (int3)                   STATUS_BREAKPOINT               255
//   SIGBUS   any                                STATUS_IN_PAGE_ERROR            217
//   SIGSYS   any                                STATUS_INVALID_SYSTEM_SERVICE   217
//   any of these sent by a process (kill)       STATUS_UNSUCCESSFUL             217
//   the first real-time signal, queued by       the status raised               by the table
//            RaiseException in this process
//
// SIGINT is not among them: it ends the program as Ctrl+C ends a console
// program on Windows, without a report; the terminal layer takes it
// (terminal/signals.cpp), puts the terminal back and lets the process die of
// the signal, as the shell expects of an interrupted program.
#include <pthread.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/cpu.h"
#include "platform/platform.h"
#include "platform/posix/deferred_signals.h"
#include "platform/posix/signal_exit.h"

namespace platform {

namespace {

constexpr DWORD STATUS_UNSUCCESSFUL = 0xC0000001u;

LPTOP_LEVEL_EXCEPTION_FILTER installed_filter = nullptr;
bool signals_taken = false;
int raise_signal = 0;  // the carrier of RaiseException: SIGRTMIN, known at run time

const int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};

alignas(16) unsigned char alternate_signal_stack[64 * 1024];

// The kernel does not grow an exhausted stack, so after a stack overflow the
// thread resumes on this reserve; the faulting frames stay where they are, so
// the report still walks them.
alignas(16) unsigned char overflow_reserve_stack[1024 * 1024];

// The main thread's stack, from its lowest possible address (its size limit)
// to its top. A fault there, or in the gap the kernel keeps below it, is an
// access the stack could not grow to take.
std::uintptr_t stack_lowest = 0;
std::uintptr_t stack_highest = 0;
constexpr std::uintptr_t stack_gap_below = (1024 + 64) * 1024;
// Whether the lowest address came from the size limit: then it follows the
// limit as it is at the fault, which the program may have changed since.
bool stack_bounds_follow_limit = false;

// What RaiseException hands its carrier signal.
struct PendingRaise {
    DWORD code;
    DWORD flags;
    DWORD count;
    std::uintptr_t arguments[EXCEPTION_MAXIMUM_PARAMETERS];
};
PendingRaise raised{};

// The bytes at an address, read so that an unreadable address fails instead
// of faulting; the count of bytes that could be read, from the first on.
std::size_t readable_bytes(std::uintptr_t at, std::uint8_t* bytes, std::size_t count) {
    std::size_t read = 0;
    ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(at), bytes, count, &read);
    return read;
}

// Whether the instruction at an address is one that user mode may not run:
// the processor reports those as a general-protection fault, which Linux
// delivers as a plain SIGSEGV, while Windows names them.
bool is_privileged_instruction(std::uintptr_t at) {
    std::uint8_t bytes[16];
    std::size_t count = readable_bytes(at, bytes, sizeof bytes);
    std::size_t i = 0;
    while (i < count && (is_instruction_prefix(bytes[i]) || (bytes[i] & 0xF0) == 0x40)) ++i;  // and REX
    if (i >= count) return false;
    switch (bytes[i]) {
    case 0xF4:                                    // hlt
    case 0xFA: case 0xFB:                         // cli, sti
    case 0xE4: case 0xE5: case 0xE6: case 0xE7:   // in, out with an immediate port
    case 0xEC: case 0xED: case 0xEE: case 0xEF:   // in, out through DX
    case 0x6C: case 0x6D: case 0x6E: case 0x6F:   // ins, outs
        return true;
    case 0x0F:
        if (i + 1 >= count) return false;
        switch (bytes[i + 1]) {
        case 0x06: case 0x08: case 0x09:              // clts, invd, wbinvd
        case 0x20: case 0x21: case 0x22: case 0x23:   // mov to and from control and debug registers
        case 0x30: case 0x32:                         // wrmsr, rdmsr
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

bool sent_by_a_process(const siginfo_t* info) { return info->si_code <= 0; }

DWORD status_of_fpe(int code) {
    switch (code) {
    case FPE_INTDIV: return STATUS_INTEGER_DIVIDE_BY_ZERO;
    case FPE_INTOVF: return STATUS_INTEGER_OVERFLOW;
    case FPE_FLTDIV: return STATUS_FLOAT_DIVIDE_BY_ZERO;
    case FPE_FLTOVF: return STATUS_FLOAT_OVERFLOW;
    case FPE_FLTUND: return STATUS_FLOAT_UNDERFLOW;
    case FPE_FLTRES: return STATUS_FLOAT_INEXACT_RESULT;
    case FPE_FLTINV: return STATUS_FLOAT_INVALID_OPERATION;
    case FPE_FLTSUB: return STATUS_ARRAY_BOUNDS_EXCEEDED;
    default: return STATUS_UNSUCCESSFUL;
    }
}

// The lowest address the stack may grow to now. The kernel holds the stack
// to its size limit as it is at each growth, so a limit changed since
// start-up (setrlimit) moves it; getrlimit is a bare system call, safe in a
// signal handler. Should the limit have been lifted altogether, the start-up
// bound stands: how far the stack may grow then only the process's memory
// map tells, and reading that is no work for a signal handler.
std::uintptr_t lowest_stack_address() {
    rlimit limit{};
    if (stack_bounds_follow_limit && getrlimit(RLIMIT_STACK, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < stack_highest)
        return stack_highest - limit.rlim_cur;
    return stack_lowest;
}

bool on_overflow_reserve_stack(std::uintptr_t sp) {
    const auto reserve = reinterpret_cast<std::uintptr_t>(overflow_reserve_stack);
    return sp >= reserve && sp <= reserve + sizeof overflow_reserve_stack;
}

// A fault of the stack that ran out: an access in the stack or in the gap
// below it, or any access at all while the stack pointer lies below the
// stack's lowest address. The latter is a frame larger than all the stack
// may grow to, touched first at its far end (code without stack probes):
// its fault may lie any distance below the stack, and the thread has no
// stack left. The reserve stack the error path runs on after an overflow is
// no part of the program's stack: a fault there is judged by its address.
bool is_stack_overflow(std::uintptr_t address, std::uintptr_t sp) {
    if (stack_highest == 0) return false;
    const std::uintptr_t lowest = lowest_stack_address();
    if (address < stack_highest && address + stack_gap_below >= lowest) return true;
    return sp < lowest && !on_overflow_reserve_stack(sp);
}

DWORD status_of_segv(const siginfo_t* info, std::uintptr_t rip, std::uintptr_t sp) {
    auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if ((info->si_code == SEGV_MAPERR || info->si_code == SEGV_ACCERR) && is_stack_overflow(address, sp))
        return STATUS_STACK_OVERFLOW;
#ifdef SEGV_BNDERR
    if (info->si_code == SEGV_BNDERR) return STATUS_ARRAY_BOUNDS_EXCEEDED;
#endif
    if (info->si_code == SI_KERNEL && is_privileged_instruction(rip)) return STATUS_PRIVILEGED_INSTRUCTION;
    return STATUS_ACCESS_VIOLATION;
}

DWORD status_of_signal(int sig, const siginfo_t* info, std::uintptr_t rip, std::uintptr_t sp) {
    if (sig == raise_signal) return raised.code;
    if (sent_by_a_process(info)) return STATUS_UNSUCCESSFUL;
    switch (sig) {
    case SIGFPE: return status_of_fpe(info->si_code);
    case SIGSEGV: return status_of_segv(info, rip, sp);
    case SIGILL:
        return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? STATUS_PRIVILEGED_INSTRUCTION
                                                                          : STATUS_ILLEGAL_INSTRUCTION;
    case SIGTRAP: return info->si_code == TRAP_TRACE ? STATUS_SINGLE_STEP : STATUS_BREAKPOINT;
    case SIGBUS: return STATUS_IN_PAGE_ERROR;
    case SIGSYS: return STATUS_INVALID_SYSTEM_SERVICE;
    default: return STATUS_UNSUCCESSFUL;
    }
}

// The process ends by the signal's default action, after the terminal is
// put back.
void end_by_signal(int sig) {
    // One that came before, and waited for the next wait, ends it first.
    posix::honour_deferred_signals();
    posix::restore_terminal_before_signal_exit();
    posix::deliver_with_default_action(sig);
}

void on_fault_signal(int sig, siginfo_t* info, void* raw_context) {
    auto* uc = static_cast<ucontext_t*>(raw_context);
    greg_t* regs = uc->uc_mcontext.gregs;
    auto rip = static_cast<std::uintptr_t>(regs[REG_RIP]);
    const auto sp = static_cast<std::uintptr_t>(regs[REG_RSP]);

    if (sig == raise_signal && !(info->si_code == SI_QUEUE && info->si_pid == getpid())) {
        end_by_signal(sig);  // not ours: a real-time signal from elsewhere ends the process as before
        return;
    }

    EXCEPTION_RECORD record{};
    const DWORD status = status_of_signal(sig, info, rip, sp);
    record.ExceptionCode = status;
    // int3 is a trap: the processor reports the instruction after it, Windows
    // the breakpoint itself.
    if (status == STATUS_BREAKPOINT && info->si_code == SI_KERNEL) {
        std::uint8_t before = 0;
        if (readable_bytes(rip - 1, &before, 1) == 1 && before == 0xCC) rip -= 1;
    }
    record.ExceptionAddress = reinterpret_cast<void*>(rip);
    if (sig == raise_signal) {
        record.ExceptionFlags = raised.flags;
        record.NumberParameters = raised.count;
        std::memcpy(record.ExceptionInformation, raised.arguments, sizeof raised.arguments);
    } else if (sig == SIGSEGV || sig == SIGBUS) {
        // As Windows: reading or writing (not known here: 0), and the address.
        record.NumberParameters = 2;
        record.ExceptionInformation[1] = reinterpret_cast<std::uintptr_t>(info->si_addr);
    }

    // The stack segment plays no part in 64-bit mode: 0, as the run-time's
    // record of it at entry.
    CONTEXT context{rip, static_cast<std::uintptr_t>(regs[REG_RBP]), sp, 0};
    EXCEPTION_POINTERS pointers{&record, &context};
    LONG verdict = installed_filter ? installed_filter(&pointers) : EXCEPTION_CONTINUE_SEARCH;
    if (verdict != EXCEPTION_CONTINUE_EXECUTION) {
        end_by_signal(sig);
        return;
    }
    bool resumes_elsewhere = context.Eip != rip;
    regs[REG_RIP] = static_cast<greg_t>(context.Eip);
    regs[REG_RBP] = static_cast<greg_t>(context.Ebp);
    regs[REG_RSP] = static_cast<greg_t>(context.Esp);
    if (status == STATUS_STACK_OVERFLOW && resumes_elsewhere)
        regs[REG_RSP] = reinterpret_cast<greg_t>(overflow_reserve_stack + sizeof overflow_reserve_stack);
}

// The stack's size limit as the program started with it; false where there
// is none. The C library has read it already: it sizes new threads' stacks
// by it (pthread_create(3)), up to whole pages, and takes a size of its own
// where there is no limit (2 MiB on this processor). Only a stack of that
// very size is asked of the system.
bool start_stack_limit(std::uintptr_t& limit) {
    constexpr std::size_t size_without_limit = 2 * 1024 * 1024;
    std::size_t size = 0;
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    if (size != 0 && size != size_without_limit) {
        limit = size;
        return true;
    }
    rlimit asked{};
    if (getrlimit(RLIMIT_STACK, &asked) != 0 || asked.rlim_cur == RLIM_INFINITY) return false;
    limit = asked.rlim_cur;
    return true;
}

// The main thread's stack ends at the page that holds the program's file
// name: the system puts that string at the stack's top, above the arguments
// and the environment. Its lowest address is as far below the top as its size
// limit allows. False where there is no limit (or no name): then only the C
// library knows, from the process's memory map.
bool stack_bounds_from_limit() {
    const char* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    std::uintptr_t limit = 0;
    if (name == nullptr || !start_stack_limit(limit)) return false;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t name_end = reinterpret_cast<std::uintptr_t>(name) + std::strlen(name) + 1;
    const std::uintptr_t top = (name_end + page - 1) & ~(page - 1);
    // Not below the stack we run on (a program started in some other way).
    const auto here = reinterpret_cast<std::uintptr_t>(&limit);
    if (here >= top || limit >= top || top - limit > here) return false;
    stack_lowest = top - limit;
    stack_highest = top;
    stack_bounds_follow_limit = true;
    return true;
}

// Asking the C library costs eight system calls (it reads the process's
// memory map); the limit costs none.
void note_stack_bounds() {
    if (stack_bounds_from_limit()) return;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* lowest = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &lowest, &size) == 0) {
        stack_lowest = reinterpret_cast<std::uintptr_t>(lowest);
        stack_highest = stack_lowest + size;
    }
    pthread_attr_destroy(&attr);
}

void take_signal(int sig, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action{};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}


void take_fault_signals() {
    stack_t alternate{};
    alternate.ss_sp = alternate_signal_stack;
    alternate.ss_size = sizeof alternate_signal_stack;
    sigaltstack(&alternate, nullptr);
    note_stack_bounds();
    raise_signal = SIGRTMIN;
    sigset_t taken;
    sigemptyset(&taken);
    for (int sig : fault_signals) {
        take_signal(sig, &on_fault_signal);
        sigaddset(&taken, sig);
    }
    take_signal(raise_signal, &on_fault_signal);
    sigaddset(&taken, raise_signal);
    posix::note_fault_translation_signals(taken);
    signals_taken = true;
}

void give_back_fault_signals() {
    for (int sig : fault_signals) posix::set_default_action(sig);
    posix::set_default_action(raise_signal);
    sigset_t none;
    sigemptyset(&none);
    posix::note_fault_translation_signals(none);
    signals_taken = false;
}

}  // namespace

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    LPTOP_LEVEL_EXCEPTION_FILTER previous = installed_filter;
    installed_filter = filter;
    if (filter && !signals_taken) take_fault_signals();
    if (!filter && signals_taken) give_back_fault_signals();
    return previous;
}

void RaiseException(DWORD dwExceptionCode, DWORD dwExceptionFlags, DWORD nNumberOfArguments,
                    const std::uintptr_t* lpArguments) {
    raised = PendingRaise{};
    raised.code = dwExceptionCode;
    raised.flags = dwExceptionFlags;
    raised.count = nNumberOfArguments < EXCEPTION_MAXIMUM_PARAMETERS ? nNumberOfArguments
                                                                    : EXCEPTION_MAXIMUM_PARAMETERS;
    for (DWORD i = 0; i < raised.count; ++i) raised.arguments[i] = lpArguments[i];
    // Without the filter in place nobody takes the carrier: its default
    // action ends the process, as an unhandled exception does.
    int sig = signals_taken ? raise_signal : SIGRTMIN;
    siginfo_t info{};
    info.si_signo = sig;
    info.si_code = SI_QUEUE;
    info.si_pid = ::getpid();
    info.si_uid = ::getuid();
    info.si_value.sival_int = static_cast<int>(dwExceptionCode);
    // The bare system call (pthread_sigqueue may use the frame register for
    // its own ends): the signal comes on the way back from it, with the
    // frame register still holding this routine's frame, so the report's
    // caller lines start with our caller.
    ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), sig, &info);
}

}  // namespace platform
