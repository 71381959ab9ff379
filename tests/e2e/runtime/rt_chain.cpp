// A run-time error 19 routine levels below main: 20 caller frames in all
// (18 into LEVEL, one into main, one into the entry code).
#include "test_program.h"

int main() {
    start_test_program();
    LEVEL(1, 19);
    DO_EXIT();
}
