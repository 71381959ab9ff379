// The program's start. The programs are linked with the backend's process
// entry as their entry point (massiv_entry, platform/process_entry.h): it
// marks the program as a console program and calls EXE_ENTRY, which records
// the stack top, clears the frame register and calls the main program. The
// main program's frame thus links to nil and every backtrace ends with one
// line for EXE_ENTRY.
#include <cstdint>

#include "platform/cpu.h"
#include "platform/process_entry.h"
#include "runtime/entry.h"
#include "runtime/faults.h"
#include "runtime/stack.h"
#include "runtime/termination.h"

bool ISCONSOLE = false;
std::uint32_t _SS = 0;

void EXE_ENTRY() {
    INSTALL_EXCEPTION_HANDLERS();
    STACKTOP = current_stack_pointer();
    _SS = current_stack_segment();
    SYSRESETFPU();
    // With the frame register nil, main's saved frame is nil. Nothing of this
    // frame is used afterwards: main ends in DO_EXIT, and should it return,
    // SYSTEM_EXIT follows directly.
    CPU_CALL_WITH_NIL_FRAME(main, SYSTEM_EXIT);
    __builtin_unreachable();
}
