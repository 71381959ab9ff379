// A normal end: nothing of the run-time's own, status 0; text left in
// OUTPUT's buffer still reaches the output, flushed at the end.
#include "test_program.h"

int main() {
    start_test_program();
    write_text_shortstr(0, OUTPUT, SHORTSTRING::of("left in OUTPUT"));
    DO_EXIT();
}
