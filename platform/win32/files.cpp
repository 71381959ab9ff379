// Standard handles, files and console text: the kernel32 functions of the
// same names. Our declarations come first, Windows' header after them, so
// that its macros cannot touch ours.
#include "platform/platform.h"

#include <windows.h>

#include "platform/win32/gathered_output.h"

namespace platform {

namespace {
::HANDLE os(HANDLE h) { return reinterpret_cast<::HANDLE>(h); }
// The cast changes only the type, so the values Windows uses for failure, null and
// INVALID_HANDLE_VALUE, reach the caller as they are.
HANDLE ours(::HANDLE h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

HANDLE GetStdHandle(DWORD nStdHandle) { return ours(::GetStdHandle(nStdHandle)); }

DWORD GetFileType(HANDLE hFile) { return ::GetFileType(os(hFile)); }

BOOL WriteConsoleW(HANDLE hConsoleOutput, const WCHAR* lpBuffer, DWORD nNumberOfCharsToWrite,
                   DWORD* lpNumberOfCharsWritten, void* lpReserved) {
    // Attribute writes and fills may still be held back at this point. Sent after the text, a held
    // fill of blanks would wipe out characters just written in its cells, so they must go first.
    send_gathered_output();
    return ::WriteConsoleW(os(hConsoleOutput), reinterpret_cast<const wchar_t*>(lpBuffer), nNumberOfCharsToWrite,
                           reinterpret_cast<::DWORD*>(lpNumberOfCharsWritten), lpReserved);
}

BOOL ReadConsoleW(HANDLE hConsoleInput, WCHAR* lpBuffer, DWORD nNumberOfCharsToRead,
                  DWORD* lpNumberOfCharsRead, void* pInputControl) {
    // A line read can block until the user presses Enter, and held output would stay off the
    // screen all that time.
    send_gathered_output();
    return ::ReadConsoleW(os(hConsoleInput), reinterpret_cast<wchar_t*>(lpBuffer), nNumberOfCharsToRead,
                          reinterpret_cast<::DWORD*>(lpNumberOfCharsRead),
                          static_cast<PCONSOLE_READCONSOLE_CONTROL>(pInputControl));
}

BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
               DWORD* lpNumberOfBytesWritten, void* lpOverlapped) {
    // The handle may be the console, so the order of output matters here too. This runs for a disk
    // file as well, and even with nothing held it ends the current run: the next attribute write
    // or fill cannot be gathered until a new one has gone to the console.
    send_gathered_output();
    return ::WriteFile(os(hFile), lpBuffer, nNumberOfBytesToWrite,
                       reinterpret_cast<::DWORD*>(lpNumberOfBytesWritten),
                       static_cast<LPOVERLAPPED>(lpOverlapped));
}

BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* lpOverlapped) {
    // At the end of a file this succeeds with a count of 0, so callers must check the count as
    // well as the result.
    return ::ReadFile(os(hFile), lpBuffer, nNumberOfBytesToRead,
                      reinterpret_cast<::DWORD*>(lpNumberOfBytesRead),
                      static_cast<LPOVERLAPPED>(lpOverlapped));
}

// Holds the error of the thread's latest failing call. The wrappers above send gathered output
// before their own Windows call, not after it, so that call's error is still in place here.
DWORD GetLastError() { return ::GetLastError(); }

BOOL CloseHandle(HANDLE hObject) { return ::CloseHandle(os(hObject)); }

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte,
                        WCHAR* lpWideCharStr, int cchWideChar) {
    return ::MultiByteToWideChar(CodePage, dwFlags, lpMultiByteStr, cbMultiByte,
                                 reinterpret_cast<wchar_t*>(lpWideCharStr), cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, const WCHAR* lpWideCharStr, int cchWideChar,
                        char* lpMultiByteStr, int cbMultiByte, const char* lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
    // A null lpUsedDefaultChar stays null through the cast; otherwise both BOOL types must have
    // the same width, as Windows writes through the pointer.
    return ::WideCharToMultiByte(CodePage, dwFlags, reinterpret_cast<const wchar_t*>(lpWideCharStr),
                                 cchWideChar, lpMultiByteStr, cbMultiByte, lpDefaultChar,
                                 reinterpret_cast<::BOOL*>(lpUsedDefaultChar));
}

DWORD GetModuleFileNameA(HANDLE hModule, char* lpFilename, DWORD nSize) {
    return ::GetModuleFileNameA(reinterpret_cast<::HMODULE>(hModule), lpFilename, nSize);
}

HANDLE CreateFileW(const WCHAR* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   void* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    // Failure comes back as INVALID_HANDLE_VALUE, not null, so a null test does not detect it.
    return ours(::CreateFileW(reinterpret_cast<const wchar_t*>(lpFileName), dwDesiredAccess,
                              dwShareMode, static_cast<LPSECURITY_ATTRIBUTES>(lpSecurityAttributes),
                              dwCreationDisposition, dwFlagsAndAttributes, os(hTemplateFile)));
}

HANDLE CreateFileA(const char* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   void* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    return ours(::CreateFileA(lpFileName, dwDesiredAccess, dwShareMode,
                              static_cast<LPSECURITY_ATTRIBUTES>(lpSecurityAttributes),
                              dwCreationDisposition, dwFlagsAndAttributes, os(hTemplateFile)));
}

BOOL SetFilePointerEx(HANDLE hFile, std::int64_t liDistanceToMove, std::int64_t* lpNewFilePointer,
                      DWORD dwMoveMethod) {
    LARGE_INTEGER distance;
    // QuadPart carries all 64 bits: a distance of 5,000,000,000 is not cut to 32, and a negative
    // one moves backwards.
    distance.QuadPart = liDistanceToMove;
    LARGE_INTEGER at;
    ::BOOL ok = ::SetFilePointerEx(os(hFile), distance, &at, dwMoveMethod);
    // The caller's position is written only on success and may be null. A move of 0 from the
    // current position, say 512, stores 512 and so serves as a query.
    if (ok && lpNewFilePointer != nullptr) *lpNewFilePointer = at.QuadPart;
    return ok;
}

}  // namespace platform
