// The run-time's state reset in one place, for test set-ups.
#include "runtime/reset.h"

#include "runtime/backtrace.h"
#include "runtime/checks.h"
#include "runtime/errors.h"
#include "runtime/faults.h"
#include "runtime/handoff.h"
#include "runtime/report.h"
#include "runtime/stack.h"
#include "runtime/termination.h"

// Sets the shared globals to their idle values directly, and clears marks private to other files
// through the functions those files export.
void reset_runtime_state() {
    EXITCODE = 0;
    EXITPROC = nullptr;
    // A step left marked by an interrupted termination would be skipped in the next one.
    clear_end_step_marks();
    ERRORCODE = 0;
    ERRORADDR = nullptr;
    ERRORBASE = nullptr;
    ERRORPROC = nullptr;
    error_address_is_fault = false;
    fault_error_pending = false;
    BACKTRACESTRFUNC = SYSBACKTRACESTR;
    clear_report_marks();
    STACKERROR = false;
    // Thread-local, as is STACKBOTTOM: only the calling thread's bounds are cleared.
    STACKLENGTH = 0;
    STACKBOTTOM = 0;
    EXCEPTLEVEL = 0;
    STARTCOMMUNICATIONREC = {};
    CONSOLEINFOREC = {};
    release_console_text();
}
