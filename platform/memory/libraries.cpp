// Libraries in memory: none, unless a test gives the backend a loader (the
// system's own, for tests of code that uses a real library).
#include "platform/memory/memory_platform.h"
#include "platform/platform.h"

namespace memory_platform {

namespace {
LibraryLoader loader;
}  // namespace

void set_library_loader(const LibraryLoader& with) { loader = with; }

}  // namespace memory_platform

namespace platform {

HMODULE LoadLibraryA(const char* lpLibFileName) {
    if (memory_platform::loader.load == nullptr) return 0;
    return memory_platform::loader.load(lpLibFileName);
}

FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName) {
    if (memory_platform::loader.find == nullptr || hModule == 0) return nullptr;
    return memory_platform::loader.find(hModule, lpProcName);
}

}  // namespace platform
