// The one way the program ends: exit procedures, unit finalisers, the error
// report, the flushes of the standard streams, the console hand-off, removal
// of the fault handler and process exit.
//
// A run-time error raised inside these steps records itself and enters the
// sequence again through HALT. One rule keeps a step that raised an error
// from running again: a step is taken off before it runs. EXITPROC is
// emptied before each call and INITCOUNT lowered before each finaliser, and
// these never come back; a flush or the hand-off is marked while it runs and
// comes back when it returns, since each pass has a report to flush.
#include "platform/platform.h"
#include "runtime/errors.h"
#include "runtime/faults.h"
#include "runtime/handoff.h"
#include "runtime/report.h"
#include "runtime/termination.h"
#include "runtime/units.h"
#include "textio/text_driver.h"

std::uint16_t EXITCODE = 0;
TPROCEDURE EXITPROC = nullptr;

namespace {

// A flush or the hand-off that raised a run-time error would raise it again
// each time termination starts over, without end: still marked then, it is
// left out of the passes that follow.
struct repeatable_step {
    void (*action)();
    bool running = false;
};
repeatable_step end_steps[] = {
    {[] { FLUSH(OUTPUT); }},
    {[] { FLUSH(ERROUTPUT); }},
    {[] { FLUSH(STDOUT); }},
    {[] { FLUSH(STDERR); }},
    {ZORVOUTPUT},
};

void run_end_steps() {
    for (repeatable_step& step : end_steps) {
        if (step.running) continue;
        step.running = true;
        step.action();
        step.running = false;
    }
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

void clear_end_step_marks() {
    for (repeatable_step& step : end_steps) step.running = false;
}

void INTERNALEXIT() {
    run_exit_procedures();
    FINALIZEUNITS();
    if (ERRORADDR) write_error_report();
    // The standard streams flushed, never closed, then the hand-off. Text the
    // program left in OUTPUT reaches the console after the report.
    run_end_steps();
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
