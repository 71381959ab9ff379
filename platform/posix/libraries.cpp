// Libraries loaded while the program runs: the dynamic linker's dlopen and
// dlsym. A library is looked up in its own dependencies only, so that its
// names never mix with the program's.
#include <dlfcn.h>

#include "platform/platform.h"
#include "platform/posix/last_error.h"

namespace platform {

namespace {
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
}  // namespace

HMODULE LoadLibraryA(const char* lpLibFileName) {
    void* library = ::dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) posix::set_last_error(ERROR_MOD_NOT_FOUND);
    return reinterpret_cast<HMODULE>(library);
}

FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName) {
    if (hModule == 0) {
        posix::set_last_error(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* routine = ::dlsym(reinterpret_cast<void*>(hModule), lpProcName);
    if (routine == nullptr) posix::set_last_error(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(routine);
}

}  // namespace platform
