// Test tool (Windows): runs a program in this console and writes down what
// the console shows afterwards. The run-time writes its error report to a
// console with WriteConsoleW, which has nowhere to go when the standard
// output is a file or a pipe; so the tests run the program under wine in a
// pseudo-terminal (wine then gives it a real console) through this tool.
//
//   console_runner STDERR_FILE SCREEN_FILE PROGRAM
//
// The program's standard input and output are the console, its standard
// error is STDERR_FILE. When it has ended, every row of the console's screen
// buffer is written to SCREEN_FILE (UTF-8, trailing blanks cut), and the tool
// exits with the program's exit status.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

HANDLE create_file(const wchar_t* path) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr);
}

std::string utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool write_screen(const wchar_t* path) {
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) return false;
    std::string text;
    std::vector<CHAR_INFO> row(static_cast<std::size_t>(info.dwSize.X));
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        SMALL_RECT region{0, y, static_cast<SHORT>(info.dwSize.X - 1), y};
        ReadConsoleOutputW(console, row.data(), COORD{info.dwSize.X, 1}, COORD{0, 0}, &region);
        std::wstring line;
        for (const CHAR_INFO& cell : row) line += cell.Char.UnicodeChar;
        line.erase(line.find_last_not_of(L' ') + 1);
        text += utf8(line) + "\n";
    }
    CloseHandle(console);
    HANDLE out = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    bool ok = out != INVALID_HANDLE_VALUE && WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(out);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: console_runner STDERR_FILE SCREEN_FILE PROGRAM\n");
        return 120;
    }
    HANDLE errors = create_file(argv[1]);
    if (errors == INVALID_HANDLE_VALUE) return 121;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = errors;
    std::wstring command = std::wstring(L"\"") + argv[3] + L"\"";
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(argv[3], command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
        return 122;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(errors);
    if (!write_screen(argv[2])) return 123;
    return static_cast<int>(status);
}
