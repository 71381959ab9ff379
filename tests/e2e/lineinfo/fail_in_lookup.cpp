// A program whose backtrace lookup faults: its own LoadLibraryA and
// GetProcAddress (taking the place of the platform's) hand the reader the
// real libdw, except that the routine the line lookup asks for the unit's
// line table reads from the never-mapped first page. The report keeps the
// error it reports and its exit status; its lines are the addresses alone.
#include <dlfcn.h>

#include <cstring>

#include "platform/platform.h"
#include "runtime/checks.h"
#include "runtime/termination.h"
#include "runtime/units.h"

namespace {

int* volatile nowhere = reinterpret_cast<int*>(64);

int faulting_row_lookup() {
    return *nowhere;
}

}  // namespace

namespace platform {

HMODULE LoadLibraryA(const char* lpLibFileName) {
    return reinterpret_cast<HMODULE>(dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL));
}

FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName) {
    if (std::strcmp(lpProcName, "dwarf_getsrclines") == 0)
        return reinterpret_cast<FARPROC>(&faulting_row_lookup);
    return reinterpret_cast<FARPROC>(dlsym(reinterpret_cast<void*>(hModule), lpProcName));
}

}  // namespace platform

volatile bool fail = true;

extern "C" __attribute__((noinline)) void VIVOD() {
    if (fail) RANGEERROR();
    fail = false;
}

int main() {
    INITIALIZEUNITS();
    VIVOD();
    DO_EXIT();
}
