// The own process: its identity and a read of its memory that fails, rather
// than faults, where the memory cannot be read.
#include "platform/platform.h"

#include <windows.h>

namespace platform {

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(::GetCurrentProcess()); }

BOOL ReadProcessMemory(HANDLE hProcess, const void* lpBaseAddress, void* lpBuffer, std::size_t nSize,
                       std::size_t* lpNumberOfBytesRead) {
    SIZE_T read = 0;
    BOOL ok = ::ReadProcessMemory(reinterpret_cast<::HANDLE>(hProcess), lpBaseAddress, lpBuffer, nSize, &read);
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = read;
    return ok;
}

DWORD GetCurrentProcessId() { return ::GetCurrentProcessId(); }

DWORD GetCurrentThreadId() { return ::GetCurrentThreadId(); }

}  // namespace platform
