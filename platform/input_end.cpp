// The input-end handler of platform.h, kept once for the backends.
#include "platform/input_end.h"

#include "platform/platform.h"

namespace platform {

namespace {

// Registered once at start-up; a console reset does not drop it.
void (*input_end_handler)() = nullptr;

}  // namespace

void SetInputEndHandler(void (*handler)()) { input_end_handler = handler; }

void end_of_console_input() {
    if (input_end_handler != nullptr) input_end_handler();
    ExitProcess(100);
}

}  // namespace platform
