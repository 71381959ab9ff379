/*
 * Gives the memory backend a library loader made of dlopen and dlsym, their pointers recast to the
 * platform's handle types.
 */
#include "tests/support/system_libraries.h"

#include "platform/memory/memory_platform.h"

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>

namespace {

platform::HMODULE load(const char* name) {
    // RTLD_NOW makes unresolved functions fail here, as null, not at a later call.
    return reinterpret_cast<platform::HMODULE>(dlopen(name, RTLD_NOW | RTLD_LOCAL));
}

platform::FARPROC find(platform::HMODULE library, const char* name) {
    return reinterpret_cast<platform::FARPROC>(dlsym(reinterpret_cast<void*>(library), name));
}

}  // namespace

void load_system_libraries() {
    memory_platform::set_library_loader({load, find});
}
#else
// The win32 build's reader loads no library.
void load_system_libraries() {}
#endif
