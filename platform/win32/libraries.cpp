// Libraries loaded while the program runs.
#include "platform/platform.h"

#include <windows.h>

namespace platform {

HMODULE LoadLibraryA(const char* lpLibFileName) {
    return reinterpret_cast<HMODULE>(::LoadLibraryA(lpLibFileName));
}

FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName) {
    return reinterpret_cast<FARPROC>(::GetProcAddress(reinterpret_cast<::HMODULE>(hModule), lpProcName));
}

}  // namespace platform
