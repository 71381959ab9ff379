// The unhandled-exception filter and raised exceptions, over kernel32. The
// run-time's filter sees our own records: the backend's stdcall trampoline
// translates Windows' exception record and context to them and writes the
// context the filter may have rewritten back before the thread resumes.
#include "platform/platform.h"

#include <windows.h>

#include <cstdint>

namespace platform {

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER installed_filter = nullptr;

// After a stack overflow the thread is left with about one page of its own
// stack, too little for the error report that follows. The thread resumes on
// this reserve instead; the faulting frames stay where they are, so the
// report still walks them.
alignas(16) unsigned char overflow_reserve_stack[256 * 1024];

std::uintptr_t overflow_reserve_stack_top() {
    return reinterpret_cast<std::uintptr_t>(overflow_reserve_stack + sizeof overflow_reserve_stack);
}

::LONG WINAPI exception_trampoline(::EXCEPTION_POINTERS* os_pointers) {
    ::EXCEPTION_RECORD& os_record = *os_pointers->ExceptionRecord;
    ::CONTEXT& os_context = *os_pointers->ContextRecord;

    EXCEPTION_RECORD record{};
    record.ExceptionCode = os_record.ExceptionCode;
    record.ExceptionFlags = os_record.ExceptionFlags;
    record.ExceptionRecord = nullptr;
    record.ExceptionAddress = os_record.ExceptionAddress;
    record.NumberParameters = os_record.NumberParameters;
    for (DWORD i = 0; i < os_record.NumberParameters && i < EXCEPTION_MAXIMUM_PARAMETERS; ++i)
        record.ExceptionInformation[i] = os_record.ExceptionInformation[i];

    // A selector is 16 bits; the upper half of the context's field is not
    // always written (a context captured for a raised exception leaves it
    // as it was), so only the selector is handed on.
    CONTEXT context{os_context.Eip, os_context.Ebp, os_context.Esp, os_context.SegSs & 0xFFFFu};
    EXCEPTION_POINTERS pointers{&record, &context};

    LONG verdict = installed_filter ? installed_filter(&pointers) : 0;
    if (verdict == -1) {
        bool resumes_elsewhere = context.Eip != os_context.Eip;
        os_context.Eip = static_cast<::DWORD>(context.Eip);
        os_context.Ebp = static_cast<::DWORD>(context.Ebp);
        os_context.Esp = static_cast<::DWORD>(context.Esp);
        if (os_record.ExceptionCode == STATUS_STACK_OVERFLOW && resumes_elsewhere)
            os_context.Esp = static_cast<::DWORD>(overflow_reserve_stack_top());
    }
    os_record.ExceptionCode = record.ExceptionCode;
    return verdict;
}

}  // namespace

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    LPTOP_LEVEL_EXCEPTION_FILTER previous = installed_filter;
    installed_filter = filter;
    ::SetUnhandledExceptionFilter(filter ? &exception_trampoline : nullptr);
    return previous;
}

void RaiseException(DWORD dwExceptionCode, DWORD dwExceptionFlags, DWORD nNumberOfArguments,
                    const std::uintptr_t* lpArguments) {
    ::RaiseException(dwExceptionCode, dwExceptionFlags, nNumberOfArguments,
                     reinterpret_cast<const ULONG_PTR*>(lpArguments));
}

}  // namespace platform
