// A formatter that raises a run-time error on every call. The error raised
// for the line of the error address starts termination over, and the newer
// error is reported; its address line is then the plain one, since calling
// the formatter there again would start termination over without end. The
// formatter's failure in the frame walk ends only the walk.
#include "test_program.h"

extern "C" __attribute__((noinline)) SHORTSTRING FAILING_FORMATTER(CODEPOINTER) {
    HANDLEERROR(204);
}

int main() {
    start_test_program();
    BACKTRACESTRFUNC = FAILING_FORMATTER;
    RANGEERROR();
}
