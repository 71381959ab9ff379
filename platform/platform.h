// The operating-system seam. Everything above platform/ reaches the OS only
// through these declarations, written with the Windows names the run-time is
// designed around (the two with no single Windows call of their own, the
// wait for console input and the input-end handler, in the same style).
// Backends: win32 (forwards to kernel32/user32), posix (a terminal and file
// descriptors stand in for the console), memory (tests).
//
// The declarations are our own; they mirror what the run-time relies on, not
// any platform header. Types are fixed-width so that the records keep their
// layout on both the 32-bit and the 64-bit build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using BOOL = std::int32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using WCHAR = char16_t;          // one UTF-16 code unit
using HANDLE = std::uintptr_t;   // opaque OS handle
using HWND = std::uintptr_t;     // window handle; 0 is the null window
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using HMODULE = std::uintptr_t;  // a loaded library; 0 is none
using FARPROC = void (*)();      // a routine found in one, cast to its own type

constexpr HANDLE INVALID_HANDLE_VALUE = ~HANDLE{0};

// Standard handles.
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

// File types.
constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_DISK = 1;
constexpr DWORD FILE_TYPE_CHAR = 2;
constexpr DWORD FILE_TYPE_PIPE = 3;

// OS error codes the run-time names.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_BROKEN_PIPE = 109;

// Console input modes.
constexpr DWORD ENABLE_PROCESSED_INPUT = 0x1;
constexpr DWORD ENABLE_LINE_INPUT = 0x2;
constexpr DWORD ENABLE_ECHO_INPUT = 0x4;

// Code pages and conversion flags.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_PRECOMPOSED = 1;

// File access.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD FILE_SHARE_WRITE = 2;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

// ---- Console records -------------------------------------------------------

struct COORD {
    SHORT X;
    SHORT Y;
};

struct SMALL_RECT {
    SHORT Left;
    SHORT Top;
    SHORT Right;
    SHORT Bottom;
};

struct CONSOLE_SCREEN_BUFFER_INFO {
    COORD dwSize;
    COORD dwCursorPosition;
    WORD wAttributes;
    SMALL_RECT srWindow;
    COORD dwMaximumWindowSize;
};

struct CONSOLE_CURSOR_INFO {
    DWORD dwSize;
    BOOL bVisible;
};

struct CHAR_INFO {
    WCHAR UnicodeChar;
    WORD Attributes;
};

constexpr WORD KEY_EVENT = 0x0001;
constexpr WORD MOUSE_EVENT = 0x0002;
constexpr WORD WINDOW_BUFFER_SIZE_EVENT = 0x0004;
constexpr WORD MENU_EVENT = 0x0008;
constexpr WORD FOCUS_EVENT = 0x0010;

// Control key state flags.
constexpr DWORD RIGHT_ALT_PRESSED = 0x0001;
constexpr DWORD LEFT_ALT_PRESSED = 0x0002;
constexpr DWORD RIGHT_CTRL_PRESSED = 0x0004;
constexpr DWORD LEFT_CTRL_PRESSED = 0x0008;
constexpr DWORD SHIFT_PRESSED = 0x0010;
constexpr DWORD NUMLOCK_ON = 0x0020;
constexpr DWORD SCROLLLOCK_ON = 0x0040;
constexpr DWORD CAPSLOCK_ON = 0x0080;
constexpr DWORD ENHANCED_KEY = 0x0100;

struct KEY_EVENT_RECORD {
    BOOL bKeyDown;
    WORD wRepeatCount;
    WORD wVirtualKeyCode;
    WORD wVirtualScanCode;
    WCHAR UnicodeChar;
    DWORD dwControlKeyState;
};

struct MOUSE_EVENT_RECORD {
    COORD dwMousePosition;
    DWORD dwButtonState;
    DWORD dwControlKeyState;
    DWORD dwEventFlags;
};

struct WINDOW_BUFFER_SIZE_RECORD {
    COORD dwSize;
};

struct MENU_EVENT_RECORD {
    UINT dwCommandId;
};

struct FOCUS_EVENT_RECORD {
    BOOL bSetFocus;
};

struct INPUT_RECORD {
    WORD EventType;
    union {
        KEY_EVENT_RECORD KeyEvent;
        MOUSE_EVENT_RECORD MouseEvent;
        WINDOW_BUFFER_SIZE_RECORD WindowBufferSizeEvent;
        MENU_EVENT_RECORD MenuEvent;
        FOCUS_EVENT_RECORD FocusEvent;
    } Event;
};

// Virtual keys the keyboard code compares against.
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;
constexpr WORD VK_CAPITAL = 0x14;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_NUMLOCK = 0x90;
constexpr WORD VK_SCROLL = 0x91;

// ---- Faults ----------------------------------------------------------------

constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    DWORD NumberParameters;
    std::uintptr_t ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};

// The part of the faulting thread's context that the fault handler reads and
// may rewrite. Registers are word-sized: on the 64-bit build they hold the
// instruction, frame and stack pointers of that processor.
struct CONTEXT {
    std::uintptr_t Eip;
    std::uintptr_t Ebp;
    std::uintptr_t Esp;
    std::uintptr_t SegSs;
};

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};

constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;
constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;

// Exception status codes. The two top bits are the severity: both set is an
// error, 10 a warning.
constexpr DWORD STATUS_BREAKPOINT = 0x80000003u;
constexpr DWORD STATUS_SINGLE_STEP = 0x80000004u;
constexpr DWORD STATUS_ACCESS_VIOLATION = 0xC0000005u;
constexpr DWORD STATUS_IN_PAGE_ERROR = 0xC0000006u;
constexpr DWORD STATUS_INVALID_SYSTEM_SERVICE = 0xC000001Cu;
constexpr DWORD STATUS_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr DWORD STATUS_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu;
constexpr DWORD STATUS_FLOAT_DENORMAL_OPERAND = 0xC000008Du;
constexpr DWORD STATUS_FLOAT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr DWORD STATUS_FLOAT_INEXACT_RESULT = 0xC000008Fu;
constexpr DWORD STATUS_FLOAT_INVALID_OPERATION = 0xC0000090u;
constexpr DWORD STATUS_FLOAT_OVERFLOW = 0xC0000091u;
constexpr DWORD STATUS_FLOAT_STACK_CHECK = 0xC0000092u;
constexpr DWORD STATUS_FLOAT_UNDERFLOW = 0xC0000093u;
constexpr DWORD STATUS_INTEGER_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr DWORD STATUS_INTEGER_OVERFLOW = 0xC0000095u;
constexpr DWORD STATUS_PRIVILEGED_INSTRUCTION = 0xC0000096u;
constexpr DWORD STATUS_STACK_OVERFLOW = 0xC00000FDu;
constexpr DWORD STATUS_CONTROL_C_EXIT = 0xC000013Au;

constexpr DWORD EXCEPTION_NONCONTINUABLE = 1;

using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS*);

// Console control events and the routine that takes them. A routine answers
// non-zero when it has dealt with the event, 0 to leave it to the default.
constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_BREAK_EVENT = 1;
constexpr DWORD CTRL_CLOSE_EVENT = 2;

using PHANDLER_ROUTINE = BOOL (*)(DWORD dwCtrlType);

// Window messages of the console hand-off.
constexpr DWORD BSF_QUERY = 0x00000001;
constexpr DWORD BSM_APPLICATIONS = 0x00000008;

// ---- Operations ------------------------------------------------------------

// Standard handles, files, console text.
HANDLE GetStdHandle(DWORD nStdHandle);
DWORD GetFileType(HANDLE hFile);
BOOL WriteConsoleW(HANDLE hConsoleOutput, const WCHAR* lpBuffer, DWORD nNumberOfCharsToWrite,
                   DWORD* lpNumberOfCharsWritten, void* lpReserved);
BOOL ReadConsoleW(HANDLE hConsoleInput, WCHAR* lpBuffer, DWORD nNumberOfCharsToRead,
                  DWORD* lpNumberOfCharsRead, void* pInputControl);
BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
               DWORD* lpNumberOfBytesWritten, void* lpOverlapped);
BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* lpOverlapped);
DWORD GetLastError();
BOOL CloseHandle(HANDLE hObject);
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte,
                        WCHAR* lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, const WCHAR* lpWideCharStr, int cchWideChar,
                        char* lpMultiByteStr, int cbMultiByte, const char* lpDefaultChar,
                        BOOL* lpUsedDefaultChar);

// The program's own executable file.
DWORD GetModuleFileNameA(HANDLE hModule, char* lpFilename, DWORD nSize);
HANDLE CreateFileW(const WCHAR* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   void* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
HANDLE CreateFileA(const char* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   void* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL SetFilePointerEx(HANDLE hFile, std::int64_t liDistanceToMove, std::int64_t* lpNewFilePointer,
                      DWORD dwMoveMethod);

// Libraries loaded while the program runs, by file name; 0 or nil where the
// library or the routine is not there. A library stays loaded until the end.
HMODULE LoadLibraryA(const char* lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName);

// Console screen.
BOOL GetConsoleScreenBufferInfo(HANDLE hConsoleOutput, CONSOLE_SCREEN_BUFFER_INFO* lpInfo);
BOOL GetConsoleCursorInfo(HANDLE hConsoleOutput, CONSOLE_CURSOR_INFO* lpInfo);
BOOL SetConsoleCursorPosition(HANDLE hConsoleOutput, COORD dwCursorPosition);
BOOL FillConsoleOutputAttribute(HANDLE hConsoleOutput, WORD wAttribute, DWORD nLength,
                                COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten);
BOOL FillConsoleOutputCharacterA(HANDLE hConsoleOutput, char cCharacter, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten);
BOOL WriteConsoleOutputCharacterW(HANDLE hConsoleOutput, const WCHAR* lpCharacter, DWORD nLength,
                                  COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten);
BOOL WriteConsoleOutputAttribute(HANDLE hConsoleOutput, const WORD* lpAttribute, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten);
BOOL ScrollConsoleScreenBufferA(HANDLE hConsoleOutput, const SMALL_RECT* lpScrollRectangle,
                                const SMALL_RECT* lpClipRectangle, COORD dwDestinationOrigin,
                                const CHAR_INFO* lpFill);
BOOL ReadConsoleOutputW(HANDLE hConsoleOutput, CHAR_INFO* lpBuffer, COORD dwBufferSize,
                        COORD dwBufferCoord, SMALL_RECT* lpReadRegion);
HWND SetActiveWindow(HWND hWnd);

// Console input.
BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode);
BOOL GetNumberOfConsoleInputEvents(HANDLE hConsoleInput, DWORD* lpcNumberOfEvents);
BOOL ReadConsoleInputW(HANDLE hConsoleInput, INPUT_RECORD* lpBuffer, DWORD nLength,
                       DWORD* lpNumberOfEventsRead);
// Waits until the console input has an event to read, for as long as it
// takes, without using the processor meanwhile: the pause of a key wait that
// found the input empty. It may return without an event (a signal, the end
// of a lone Esc's wait for the rest of its sequence): the caller counts the
// events again. Where the handle is no console input, or the input has
// ended with no event left, no event can come: the wait ends as at the end
// of the console input (see SetInputEndHandler).
void WaitForConsoleInput(HANDLE hConsoleInput);
// Registers the routine called when a key wait finds the console input ended
// with no key left (standard input from a pipe or file that has run out); it
// does not return. Where the console input cannot end, nothing calls it.
void SetInputEndHandler(void (*handler)());

// Faults and process.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
HANDLE GetCurrentProcess();
BOOL ReadProcessMemory(HANDLE hProcess, const void* lpBaseAddress, void* lpBuffer, std::size_t nSize,
                       std::size_t* lpNumberOfBytesRead);
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
// Raises an exception of the given status in the calling thread, as a
// processor fault would; it reaches the unhandled-exception filter when no one
// else takes it.
void RaiseException(DWORD dwExceptionCode, DWORD dwExceptionFlags, DWORD nNumberOfArguments,
                    const std::uintptr_t* lpArguments);
[[noreturn]] void ExitProcess(UINT uExitCode);
// Registers (bAdd non-zero) or removes the routine called on a console
// control event; one routine at a time. Where Ctrl+C is no console event (a
// POSIX terminal: it is a signal there), nothing calls it.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL bAdd);

// Console hand-off.
LONG BroadcastSystemMessage(DWORD flags, DWORD* lpInfo, UINT Msg, WPARAM wParam, LPARAM lParam);
std::intptr_t SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

}  // namespace platform
