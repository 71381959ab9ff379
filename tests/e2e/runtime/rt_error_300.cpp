// An error number above 255: printed in full, exit status modulo 256.
#include "test_program.h"

int main() {
    start_test_program();
    HANDLEERROR(300);
}
