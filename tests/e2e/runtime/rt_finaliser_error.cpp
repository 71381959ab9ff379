// A run-time error in a unit finaliser while the program terminates after an
// earlier error: only the newer one is reported; the remaining finalisers
// still run, each once.
#include "runtime/lineinfo/lineinfo.h"
#include "runtime/startup.h"
#include "test_program.h"

extern "C" __attribute__((noinline)) void RESOURCES_FINAL() {
    say("resource tables finalised");
    HANDLEERROR(204);
}

void lineinfo_final() {
    say("backtrace service finalised");
    LINEINFO_finalize();
}

void base_final() {
    say("base run-time finalised");
    SYSFINAL_UNIT();
}

int main() {
    start_test_program();
    INITFINAL.PROCS[0].FINALPROC = base_final;
    INITFINAL.PROCS[1].FINALPROC = lineinfo_final;
    INITFINAL.PROCS[2].FINALPROC = RESOURCES_FINAL;
    RANGEERROR();
}
