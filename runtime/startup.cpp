// Base run-time start-up and finalisation: table entry 1 of the unit table.
#include "platform/platform.h"
#include "runtime/errors.h"
#include "runtime/handoff.h"
#include "runtime/stack.h"
#include "runtime/startup.h"
#include "textio/text_driver.h"

constinit thread_local std::uintptr_t STACKTOP = 0;
constinit thread_local std::uint32_t STACKLENGTH = 0;
constinit thread_local std::uintptr_t STACKBOTTOM = 0;

// The stack length is the one the program is linked with. (The native build's
// real stack is larger; the checks keep to this bound all the same.)
std::uint32_t CHECKINITIALSTKLEN(std::uint32_t STKLEN) {
    return STKLEN;
}

// Standard input from a pipe or file has run out while the program waits for
// a key: a wait that could never end becomes run-time error 100, a read past
// the end of the input.
RTL_NORETURN void standard_input_ended() { HANDLEERROR(100); }

namespace {

// Ctrl+C or Ctrl+Break at the console ends the program as Windows ends a
// console program that takes no control event itself: at once, with the
// status STATUS_CONTROL_C_EXIT. Not every console host ends it so by default
// (wine's ends it with status 0, a failure reported as success). Any other
// event is left to the default.
platform::BOOL end_on_console_interrupt(platform::DWORD event) {
    if (event == platform::CTRL_C_EVENT || event == platform::CTRL_BREAK_EVENT)
        platform::ExitProcess(platform::STATUS_CONTROL_C_EXIT);
    return 0;
}

}  // namespace

// STACKTOP was recorded at process entry. The heap, thread and wide-character
// support and the program's arguments need no set-up of their own here.
void SYSINIT_UNIT() {
    STACKLENGTH = CHECKINITIALSTKLEN(linked_stack_length);
    STACKBOTTOM = STACKTOP - STACKLENGTH;
    SYSINITSTDIO();
    platform::SetInputEndHandler(standard_input_ended);
    platform::SetConsoleCtrlHandler(end_on_console_interrupt, 1);
    INOUTRES = 0;
}

void SYSFINAL_UNIT() {
    release_console_text();
}
