// A run-time error raised while the frame walk formats a caller line ends
// only the walk: no message, the empty line follows, the status stays that
// of the reported error.
#include "test_program.h"

int formatter_calls = 0;

// Call 1 is the line for the error address, calls 2 and 3 the first two
// caller lines; call 4 fails.
SHORTSTRING failing_formatter(CODEPOINTER ADDR) {
    if (++formatter_calls == 4) HANDLEERROR(204);
    return SYSBACKTRACESTR(ADDR);
}

int main() {
    start_test_program();
    BACKTRACESTRFUNC = failing_formatter;
    LEVEL(1, 5);
}
