// A processor fault while the frame walk formats a caller line: translated
// like any fault, it ends only the walk; the empty line follows and the
// status stays that of the reported error.
#include "test_program.h"

int formatter_calls = 0;
// An address in the never-mapped first page (not nil itself, which the
// sanitizer build would report before the processor faults).
int* volatile nowhere = reinterpret_cast<int*>(64);

// Call 1 is the line for the error address, call 2 the first caller line;
// call 3 reads from the first page.
SHORTSTRING faulting_formatter(CODEPOINTER ADDR) {
    if (++formatter_calls == 3) formatter_calls += *nowhere;
    return SYSBACKTRACESTR(ADDR);
}

int main() {
    start_test_program();
    BACKTRACESTRFUNC = faulting_formatter;
    LEVEL(1, 5);
}
