// The program's unit table: what its units do at start and end, in the
// order the run-time walks them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/crt_device.h"
#include "platform/memory/memory_platform.h"
#include "runtime/backtrace.h"
#include "tests/unit/runtime/runtime_fixture.h"

namespace {

using ProgramUnits = RunTime;

// The program's own table as its start and end run it: the base run-time
// first (stack bounds, standard streams), the backtrace service's formatter
// in place, and the console device after the base run-time, so that INPUT
// and OUTPUT end on the console while STDOUT stays on the plain handle.
TEST_F(ProgramUnits, TheProgramsUnitsStartWithTheBaseRunTimeAndTheConsoleAfterIt) {
    const std::uintptr_t saved_top = STACKTOP;
    STACKTOP = 0x00500000;
    memory_platform::set_console(80, 25, platform::SMALL_RECT{0, 0, 79, 24});
    OUTPUT.MODE = FMCLOSED;

    INITIALIZEUNITS();
    EXPECT_EQ(INITFINAL.INITCOUNT, INITFINAL.TABLECOUNT);
    EXPECT_EQ(STACKBOTTOM, std::uintptr_t{0x00500000 - 262144});
    EXPECT_NE(BACKTRACESTRFUNC, SYSBACKTRACESTR);

    write_text_shortstr(0, OUTPUT, SHORTSTRING::of("on the console"));
    FLUSH(OUTPUT);
    write_text_shortstr(0, STDOUT, SHORTSTRING::of("plain"));
    writeln_end(STDOUT);
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(narrow(memory_platform::row_text(0)).substr(0, 14), "on the console");
    EXPECT_EQ(output_lines(), (std::vector<std::string>{"plain"}));
    EXPECT_EQ(INPUT.INOUTFUNC, CRTREAD);

    // Every unit that was started is finalised, once; the console device
    // has nothing to undo and keeps OUTPUT.
    FINALIZEUNITS();
    EXPECT_EQ(INITFINAL.INITCOUNT, 0);
    EXPECT_EQ(OUTPUT.INOUTFUNC, CRTWRITE);
    STACKTOP = saved_top;
}

}  // namespace
