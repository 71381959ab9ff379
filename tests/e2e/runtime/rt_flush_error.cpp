// A flush at the end that raises a run-time error: termination starts over
// with the newer error, and the failing flush is not tried again (it would
// fail again, without end).
#include "test_program.h"

extern "C" __attribute__((noinline)) std::int16_t FAILING_DRIVER(TEXT&) {
    HANDLEERROR(204);
}

int main() {
    start_test_program();
    OUTPUT.INOUTFUNC = FAILING_DRIVER;
    RANGEERROR();
}
