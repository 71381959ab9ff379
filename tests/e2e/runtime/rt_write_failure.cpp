// A write to STDOUT that fails in the middle of the report: the rest of the
// report and every flush do nothing, and the exit status stays the error's.
// The formatter makes the line for the error address go to a handle that
// cannot be written, then puts the handle back.
#include "test_program.h"
#include "textio/text_driver.h"

int formatter_calls = 0;

SHORTSTRING breaking_formatter(CODEPOINTER ADDR) {
    ++formatter_calls;
    STDOUT.HANDLE = formatter_calls == 1 ? UNUSEDHANDLE : STDOUTPUTHANDLE;
    return SYSBACKTRACESTR(ADDR);
}

extern "C" __attribute__((noinline)) void CALLER() {
    RANGEERROR();
}

int main() {
    start_test_program();
    BACKTRACESTRFUNC = breaking_formatter;
    write_text_shortstr(0, OUTPUT, SHORTSTRING::of("left in OUTPUT"));
    CALLER();
}
