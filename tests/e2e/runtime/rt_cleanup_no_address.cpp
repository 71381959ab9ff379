// An error without an address, recorded while a clean-up block is active:
// after the clean-up the propagation ends in run-time error 217.
#include "runtime/cleanup.h"
#include "test_program.h"

void say_text(void* text) {
    say(static_cast<const char*>(text));
}

int main() {
    start_test_program();
    cleanup_guard block(say_text, const_cast<char*>("clean-up"));
    HANDLEERRORADDRFRAME(5, nullptr, nullptr);
}
