// The unhandled-exception filter and raised exceptions in memory: the filter
// is only noted, and RaiseException calls it with a context the test chose.
#include "platform/memory/memory_process.h"
#include "platform/platform.h"

namespace memory_platform {

namespace {
platform::LPTOP_LEVEL_EXCEPTION_FILTER filter = nullptr;
platform::CONTEXT raise_context{};
std::vector<RaisedException> raised;
}  // namespace

platform::LPTOP_LEVEL_EXCEPTION_FILTER installed_exception_filter() { return filter; }

void set_raise_context(const platform::CONTEXT& context) { raise_context = context; }

const std::vector<RaisedException>& raised_exceptions() { return raised; }

// Only this file's three values go back; a test that raises again after this needs a new filter
// and a new context.
void reset_faults() {
    filter = nullptr;
    raise_context = {};
    raised.clear();
}

}  // namespace memory_platform

namespace platform {

// The parameter hides the stored filter, hence the qualified names. The caller gets the filter it
// replaces, null if there was none, and can put it back later.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
    LPTOP_LEVEL_EXCEPTION_FILTER previous = memory_platform::filter;
    memory_platform::filter = filter;
    return previous;
}

void RaiseException(DWORD dwExceptionCode, DWORD dwExceptionFlags, DWORD nNumberOfArguments,
                    const std::uintptr_t* lpArguments) {
    memory_platform::RaisedException call{};
    call.code = dwExceptionCode;
    call.flags = dwExceptionFlags;
    // The noted call keeps every argument, while the record built below copies at most
    // EXCEPTION_MAXIMUM_PARAMETERS of them.
    call.arguments.assign(lpArguments, lpArguments + nNumberOfArguments);

    EXCEPTION_RECORD record{};
    record.ExceptionCode = dwExceptionCode;
    record.ExceptionFlags = dwExceptionFlags;
    record.ExceptionAddress = reinterpret_cast<void*>(memory_platform::raise_context.Eip);
    record.NumberParameters = nNumberOfArguments;
    for (DWORD i = 0; i < nNumberOfArguments && i < EXCEPTION_MAXIMUM_PARAMETERS; ++i)
        record.ExceptionInformation[i] = lpArguments[i];
    // The filter works on a copy: its changes show in context_after, and the next raise starts
    // from the chosen context again.
    CONTEXT context = memory_platform::raise_context;
    EXCEPTION_POINTERS pointers{&record, &context};

    call.filter_called = memory_platform::filter != nullptr;
    // The verdict is only noted. Whatever the filter answers, this function returns to its caller.
    call.verdict = call.filter_called ? memory_platform::filter(&pointers) : EXCEPTION_CONTINUE_SEARCH;
    // Read after the filter has run, because the filter can rewrite the record through its
    // pointers.
    call.code_after = record.ExceptionCode;
    call.context_after = context;
    memory_platform::raised.push_back(call);
}

}  // namespace platform
