// Routine names as a C++ developer reads them. Both builds' compilers follow
// the Itanium C++ ABI, whose mangled names ("_Z...") the debug information of
// both formats carries for C++ routines; the ABI's own demangler (in the C++
// run-time library, linked statically into the win32 program) turns them back
// into source form. Names with C linkage (main, EXE_ENTRY) stay as they are.
#include <cxxabi.h>

#include <cstdlib>
#include <cstring>

#include "runtime/lineinfo/lineinfo.h"

namespace {

// Only a name with the ABI's prefix is demangled: the demangler also reads
// type codes, and would show a routine named "i" as "int".
bool is_mangled(const char* NAME) {
    return NAME[0] == '_' && NAME[1] == 'Z';
}

}  // namespace

void set_routine_name(SHORTSTRING& FUNC, const char* NAME) {
    char* readable = nullptr;
    if (is_mangled(NAME)) {
        int status = 0;
        readable = abi::__cxa_demangle(NAME, nullptr, nullptr, &status);
    }
    const char* shown = readable != nullptr ? readable : NAME;
    const std::size_t n = strnlen(shown, MAXTEXT);
    FUNC = SHORTSTRING{};
    std::memcpy(FUNC.CHARS, shown, n);
    FUNC.LENGTH = static_cast<std::uint8_t>(n);
    std::free(readable);
}
