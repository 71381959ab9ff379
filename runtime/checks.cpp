// The checks that checked code calls. Bound and overflow tests are made
// inline by the checked code, which calls RANGEERROR or OVERFLOW only on
// failure; IOCHECK and STACKCHECK test first and return at once when all is
// well. Each reports the error at the point just after its own call.
#include "platform/cpu/frames.h"
#include "runtime/checks.h"
#include "runtime/errors.h"
#include "runtime/stack.h"
#include "textio/text.h"

bool STACKERROR = false;

void RANGEERROR() {
    HANDLEERRORFRAME(201, CURRENT_FRAME());
}

void OVERFLOW() {
    HANDLEERRORFRAME(215, CURRENT_FRAME());
}

void IOCHECK() {
    std::uint16_t code = INOUTRES;
    if (code == 0) return;
    // Cleared before termination starts, so that the report of this error
    // is not itself suppressed by the pending code.
    INOUTRES = 0;
    HANDLEERRORFRAME(code, CURRENT_FRAME());
}

// A routine may start only while more than STACK_SIZE + 16384 bytes lie
// between the stack pointer and STACKBOTTOM. The stack pointer taken is the
// checked routine's at the call. After one failure every check returns, so
// that termination never raises a second 202.
void STACKCHECK(std::uint32_t STACK_SIZE) {
    if (STACKERROR) return;
    std::uintptr_t sp = frame_caller_stack_pointer(CURRENT_FRAME());
    std::uintptr_t limit = sp - (std::uintptr_t{STACK_SIZE} + 16384);
    if (STACKBOTTOM >= limit) {
        STACKERROR = true;
        HANDLEERROR(202);
    }
}
