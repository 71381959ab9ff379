// The reference of the win32 idle benchmark: a Windows program that shows a
// prompt and blocks in one read of the console input, the least a program
// waiting for a key can cost under wine.
#include <windows.h>

int main() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD count = 0;
    WriteConsoleW(output, L"Vvedi 1 element :>", 18, &count, nullptr);
    INPUT_RECORD event;
    ReadConsoleInputW(input, &event, 1, &count);
    return 0;
}
