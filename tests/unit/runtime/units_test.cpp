// The unit table's walk: the order of initialisation and finalisation,
// INITCOUNT, and what the base run-time's unit does at start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/memory_process.h"
#include "runtime/startup.h"
#include "runtime_fixture.h"

namespace {

// A table of four units that do nothing, whatever table the test program
// links: each test fills in the entries it looks at.
class Units : public RunTime {
protected:
    // The inherited set-up runs first, then the whole table is replaced: four units, none passed,
    // and entries empty until a test assigns them.
    void SetUp() override {
        RunTime::SetUp();
        INITFINAL = TINITFINALTABLE{4, 0, {}};
    }
};

// The procedures in the table capture nothing, so they can only write to a log at namespace scope.
// It outlives the test, so a test that uses it clears it first.
std::vector<std::string> events;

TEST_F(Units, InitialisersRunInTableOrderAndNilOnesCountAsPassed) {
    events.clear();
    // The text holds INITCOUNT as it stands while the initialiser runs, which is the number of
    // units already passed. Unit 3 sees 2, not 1, because the nil entry before it was counted too.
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
    // Set by hand as if units 1 to 3 had passed: the finaliser of unit 4 must stay out of the log.
    INITFINAL.INITCOUNT = 3;
    FINALIZEUNITS();
    // The first call counted INITCOUNT down to 0, so this one finds nothing left to finalise.
    FINALIZEUNITS();
    EXPECT_EQ(events, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(INITFINAL.INITCOUNT, 0);
}

TEST_F(Units, AUnitWhoseInitialiserRaisesAnErrorIsNotFinalised) {
    events.clear();
    for (TINITFINALREC& unit : INITFINAL.PROCS) unit.INITPROC = nullptr;
    // The error strikes while INITCOUNT is still 2, since a unit counts only after its initialiser
    // has returned. The exit therefore finalises units 2 and 1 and leaves out unit 3.
    INITFINAL.PROCS[2].INITPROC = [] { HANDLEERRORADDRFRAME(204, code_address(0x00401000), nullptr); };
    INITFINAL.PROCS[0].FINALPROC = [] { events.push_back("1"); };
    INITFINAL.PROCS[1].FINALPROC = [] { events.push_back("2"); };
    INITFINAL.PROCS[2].FINALPROC = [] { events.push_back("3"); };
    EXPECT_EQ(exit_code_of([] { INITIALIZEUNITS(); }), 204u);
    EXPECT_EQ(events, (std::vector<std::string>{"2", "1"}));
}

TEST_F(Units, BaseStartUpSetsTheStackBoundsAndTheStandardStreams) {
    const std::uintptr_t saved_top = STACKTOP;
    // With a length of 262144 (0x40000) the bottom must come out at 0x004C0000. The next lines
    // leave a stale code and a closed OUTPUT, so the checks pass only if the start-up sets both
    // anew.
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
