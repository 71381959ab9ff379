// An error recorded with a nil frame: no caller lines.
#include "test_program.h"

extern "C" __attribute__((noinline)) void MARK() { asm volatile(""); }

int main() {
    start_test_program();
    HANDLEERRORADDRFRAME(203, reinterpret_cast<CODEPOINTER>(&MARK), nullptr);
}
