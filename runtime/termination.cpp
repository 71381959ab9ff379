// The one way the program ends: exit procedures, unit finalisers, the error
// report, the flushes of the standard streams, the console hand-off, removal
// of the fault handler and process exit.
//
// A run-time error raised inside these steps records itself and enters the
// sequence again through HALT, with the state the interrupted steps left:
// EXITPROC is emptied before each call and INITCOUNT lowered before each
// finaliser, so nothing runs twice and the rest still runs.
#include "platform/platform.h"
#include "runtime/report.h"
#include "runtime/errors.h"
#include "runtime/faults.h"
#include "runtime/handoff.h"
#include "runtime/termination.h"
#include "runtime/units.h"
#include "textio/text.h"

std::uint16_t EXITCODE = 0;
TPROCEDURE EXITPROC = nullptr;

namespace {

// A flush or the hand-off that raised a run-time error would raise it again
// each time termination starts over, without end. Such a step is left out
// of the passes that follow it.
enum repeatable_step { FLUSH_OUTPUT, FLUSH_ERROUTPUT, FLUSH_STDOUT, FLUSH_STDERR, HAND_OFF, STEP_COUNT };
bool step_interrupted[STEP_COUNT] = {};

void run_step(repeatable_step step, void (*action)()) {
    if (step_interrupted[step]) return;
    step_interrupted[step] = true;
    action();
    step_interrupted[step] = false;
}

void run_exit_procedures() {
    while (EXITPROC) {
        INOUTRES = 0;
        TPROCEDURE proc = EXITPROC;
        EXITPROC = nullptr;
        proc();  // may install a successor
    }
}

}  // namespace

void reset_termination_state() {
    EXITCODE = 0;
    EXITPROC = nullptr;
    for (bool& interrupted : step_interrupted) interrupted = false;
}

void INTERNALEXIT() {
    run_exit_procedures();
    FINALIZEUNITS();
    if (ERRORADDR) write_error_report();
    // Flushed, never closed. Text the program left in OUTPUT reaches the
    // console after the report.
    run_step(FLUSH_OUTPUT, [] { FLUSH(OUTPUT); });
    run_step(FLUSH_ERROUTPUT, [] { FLUSH(ERROUTPUT); });
    run_step(FLUSH_STDOUT, [] { FLUSH(STDOUT); });
    run_step(FLUSH_STDERR, [] { FLUSH(STDERR); });
    run_step(HAND_OFF, ZORVOUTPUT);
    // The program's argument strings and the heap need no release.
}

void SYSTEM_EXIT() {
    REMOVE_EXCEPTION_HANDLERS();
    platform::ExitProcess(EXITCODE);
}

void DO_EXIT() {
    INTERNALEXIT();
    SYSTEM_EXIT();
}

void HALT(std::uint8_t ERRNUM) {
    EXITCODE = ERRNUM;
    DO_EXIT();
}
