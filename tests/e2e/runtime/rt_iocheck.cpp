// IOCHECK with a pending code: the code is cleared before the error is
// recorded, so the report is not suppressed by it.
#include "test_program.h"

void record_hook(std::int32_t, CODEPOINTER, FRAMEPOINTER) {
    say_number("INOUTRES when recorded: ", INOUTRES);
}

int main() {
    start_test_program();
    IOCHECK();  // nothing pending: returns
    say("first IOCHECK returned");
    ERRORPROC = record_hook;
    write_text_shortstr(0, INPUT, SHORTSTRING::of("x"));  // INPUT is open for input: 105
    IOCHECK();
    DO_EXIT();
}
