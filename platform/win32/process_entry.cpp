// The executable's entry point, called by the system loader: it marks the
// program as a console program and goes on to the run-time's EXE_ENTRY.
#include "platform/process_entry.h"

extern "C" __attribute__((force_align_arg_pointer, noreturn)) void process_entry() {
    ISCONSOLE = true;
    EXE_ENTRY();
}
