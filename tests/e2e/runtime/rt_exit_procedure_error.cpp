// A run-time error in an exit procedure while the program terminates after
// an earlier error: the newer one is reported and sets the status; the exit
// procedure it installed still runs, and nothing runs twice.
#include "test_program.h"

void second_exit_procedure() {
    say("second exit procedure");
}

extern "C" __attribute__((noinline)) void FIRST_EXIT_PROCEDURE() {
    say("first exit procedure");
    EXITPROC = second_exit_procedure;
    OVERFLOW();
}

int main() {
    start_test_program();
    EXITPROC = FIRST_EXIT_PROCEDURE;
    RANGEERROR();
}
