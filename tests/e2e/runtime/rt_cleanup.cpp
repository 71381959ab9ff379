// A run-time error while clean-up blocks are active: the clean-ups run
// innermost first, then the same report and status as on the direct path.
#include "runtime/cleanup.h"
#include "test_program.h"

void say_text(void* text) {
    say(static_cast<const char*>(text));
}

int main() {
    start_test_program();
    {
        cleanup_guard normal(say_text, const_cast<char*>("clean-up on the normal way out"));
    }
    cleanup_guard outer(say_text, const_cast<char*>("outer clean-up"));
    cleanup_guard inner(say_text, const_cast<char*>("inner clean-up"));
    RANGEERROR();
}
