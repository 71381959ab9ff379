// The unit table: what the program's own units do at start and end, the
// order of initialisation and finalisation, and INITCOUNT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/crt.h"
#include "platform/memory/memory_process.h"
#include "program/units.h"
#include "runtime/lineinfo/lineinfo.h"
#include "runtime/startup.h"
#include "runtime_fixture.h"

namespace {

using Units = RunTime;

std::vector<std::string> events;

// The program's own table as its start and end run it: the base run-time
// first (stack bounds, standard streams), the backtrace service's formatter
// in place, and the console device after the base run-time, so that INPUT
// and OUTPUT end on the console while STDOUT stays on the plain handle.
TEST_F(Units, TheProgramsUnitsStartWithTheBaseRunTimeAndTheConsoleAfterIt) {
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

TEST_F(Units, InitialisersRunInTableOrderAndNilOnesCountAsPassed) {
    events.clear();
    INITFINAL.PROCS[0].INITPROC = [] { events.push_back("1 at count " + std::to_string(INITFINAL.INITCOUNT)); };
    INITFINAL.PROCS[1].INITPROC = nullptr;
    INITFINAL.PROCS[2].INITPROC = [] { events.push_back("3 at count " + std::to_string(INITFINAL.INITCOUNT)); };
    INITFINAL.PROCS[3].INITPROC = [] { events.push_back("4 at count " + std::to_string(INITFINAL.INITCOUNT)); };
    INITIALIZEUNITS();
    EXPECT_EQ(events, (std::vector<std::string>{"1 at count 0", "3 at count 2", "4 at count 3"}));
    EXPECT_EQ(INITFINAL.INITCOUNT, 4);
}

TEST_F(Units, FinalisersRunInReverseOrderOnlyForPassedUnitsAndOnce) {
    events.clear();
    INITFINAL.PROCS[0].FINALPROC = [] { events.push_back("1"); };
    INITFINAL.PROCS[1].FINALPROC = [] { events.push_back("2"); };
    INITFINAL.PROCS[2].FINALPROC = [] { events.push_back("3"); };
    INITFINAL.PROCS[3].FINALPROC = [] { events.push_back("4"); };
    INITFINAL.INITCOUNT = 3;
    FINALIZEUNITS();
    FINALIZEUNITS();
    EXPECT_EQ(events, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(INITFINAL.INITCOUNT, 0);
}

TEST_F(Units, AUnitWhoseInitialiserRaisesAnErrorIsNotFinalised) {
    events.clear();
    for (TINITFINALREC& unit : INITFINAL.PROCS) unit.INITPROC = nullptr;
    INITFINAL.PROCS[2].INITPROC = [] { HANDLEERRORADDRFRAME(204, code_address(0x00401000), nullptr); };
    INITFINAL.PROCS[0].FINALPROC = [] { events.push_back("1"); };
    INITFINAL.PROCS[1].FINALPROC = [] { events.push_back("2"); };
    INITFINAL.PROCS[2].FINALPROC = [] { events.push_back("3"); };
    EXPECT_EQ(exit_code_of([] { INITIALIZEUNITS(); }), 204u);
    EXPECT_EQ(events, (std::vector<std::string>{"2", "1"}));
}

TEST_F(Units, BaseStartUpSetsTheStackBoundsAndTheStandardStreams) {
    const std::uintptr_t saved_top = STACKTOP;
    STACKTOP = 0x00500000;
    INOUTRES = 3;
    memory_platform::reset();
    OUTPUT.MODE = FMCLOSED;
    SYSINIT_UNIT();
    EXPECT_EQ(STACKLENGTH, 262144u);
    EXPECT_EQ(STACKBOTTOM, std::uintptr_t{0x00500000 - 262144});
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(OUTPUT.MODE, FMOUTPUT);
    EXPECT_EQ(STDOUT.HANDLE, STDOUTPUTHANDLE);
    EXPECT_EQ(STDERR.HANDLE, STDERRORHANDLE);
    EXPECT_EQ(CHECKINITIALSTKLEN(12345), 12345u);
    STACKTOP = saved_top;
}

TEST_F(Units, BaseStartUpEndsTheProgramOnCtrlCAsWindowsDoes) {
    SYSINIT_UNIT();
    const platform::PHANDLER_ROUTINE routine = memory_platform::installed_console_ctrl_handler();
    ASSERT_NE(routine, nullptr);
    for (platform::DWORD event : {platform::CTRL_C_EVENT, platform::CTRL_BREAK_EVENT}) {
        SCOPED_TRACE(event);
        EXPECT_EQ(exit_code_of([&] { routine(event); }), 0xC000013Au);
    }
    // Closing the console is left to the default handling.
    EXPECT_EQ(routine(platform::CTRL_CLOSE_EVENT), 0);
}

}  // namespace
