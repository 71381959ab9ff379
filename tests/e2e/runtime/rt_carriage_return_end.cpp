// Text whose last character is a carriage return, then a normal end: the
// carriage return is the output's last byte, on a file and on a pipe alike.
#include "test_program.h"

int main() {
    start_test_program();
    write_text_shortstr(0, OUTPUT, SHORTSTRING::of("first"));
    writeln_end(OUTPUT);
    write_text_shortstr(0, OUTPUT, SHORTSTRING::of("abc\r"));
    DO_EXIT();
}
