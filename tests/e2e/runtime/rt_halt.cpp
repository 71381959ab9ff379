// HALT with no error recorded: no report, the given exit status.
#include "test_program.h"

int main() {
    start_test_program();
    HALT(3);
}
