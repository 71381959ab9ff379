// The termination sequence: exit procedures, the flushes and their order,
// a failing report write, and terminating again from inside termination.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_fixture.h"

namespace {

using Termination = RunTime;

// Log of the order in which hooks run. It is at namespace scope so that lambdas without captures
// can append to it, and since it outlives each test, a test that uses it clears it first.
std::vector<std::string> events;

// Both texts are still in their buffers when DO_EXIT is called, so their arrival shows that the
// end flushed them. The files stay open and OUTPUT keeps its output mode.
TEST_F(Termination, ANormalEndWritesNothingAndFlushesWithoutClosing) {
    standard_output().is_char_device = false;  // OUTPUT then waits for a flush
    SYSINITSTDIO();
    write_text_shortstr(0, OUTPUT, SHORTSTRING::of("left in OUTPUT"));
    write_text_shortstr(0, STDERR, SHORTSTRING::of("left in STDERR"));
    EXPECT_EQ(exit_code_of([] { DO_EXIT(); }), 0u);
    EXPECT_EQ(narrow(standard_output().console_written), "left in OUTPUT");
    EXPECT_EQ(narrow(standard_error().console_written), "left in STDERR");
    EXPECT_FALSE(standard_output().closed);
    EXPECT_FALSE(standard_error().closed);
    EXPECT_EQ(OUTPUT.MODE, FMOUTPUT);
}

// A nonzero status alone brings no report, so HALT can pass a code to the caller silently.
TEST_F(Termination, HaltWithoutAnErrorWritesNoReport) {
    EXPECT_EQ(exit_code_of([] { HALT(3); }), 3u);
    EXPECT_TRUE(standard_output().console_written.empty());
}

// STDOUT's FLUSHFUNC marks the end of each report line, three with a nil frame, and the INOUTFUNC
// hooks mark the final flushes. The two kinds of event in one log show that the whole report comes
// first.
TEST_F(Termination, StreamsAreFlushedInOrderAfterTheReport) {
    events.clear();
    // Static, so that the lambdas below can use it without a capture. It must be read before
    // STDOUT.INOUTFUNC is replaced, or the hook would call itself.
    static TEXTFUNC plain_write = STDOUT.INOUTFUNC;
    // Setting BUFPOS to 0 marks the buffer as written out, as a real write would, though the text
    // is dropped.
    OUTPUT.INOUTFUNC = [](TEXT& f) -> std::int16_t { events.push_back("OUTPUT"); f.BUFPOS = 0; return 0; };
    ERROUTPUT.INOUTFUNC = [](TEXT& f) -> std::int16_t { events.push_back("ERROUTPUT"); f.BUFPOS = 0; return 0; };
    STDERR.INOUTFUNC = [](TEXT& f) -> std::int16_t { events.push_back("STDERR"); f.BUFPOS = 0; return 0; };
    STDOUT.INOUTFUNC = [](TEXT& f) -> std::int16_t { events.push_back("STDOUT"); return plain_write(f); };
    STDOUT.FLUSHFUNC = [](TEXT& f) -> std::int16_t { events.push_back("report line"); return plain_write(f); };
    exit_code_of([] { HANDLEERRORADDRFRAME(201, code_address(0x00401000), nullptr); });
    const std::vector<std::string> expected = {"report line", "report line", "report line",
                                               "OUTPUT", "ERROUTPUT", "STDOUT", "STDERR"};
    EXPECT_EQ(events, expected);
}

// OUTPUT and STDOUT have separate buffers for the same device. The prompt was written first but
// waits in OUTPUT's buffer until the final flushes, while the report lines go out as they end.
TEST_F(Termination, TextLeftInOutputReachesTheConsoleAfterTheReport) {
    write_text_shortstr(0, OUTPUT, SHORTSTRING::of("prompt:>"));  // no statement end
    exit_code_of([] { HANDLEERRORADDRFRAME(106, code_address(0x00401000), nullptr); });
    EXPECT_EQ(narrow(standard_output().console_written),
              "Runtime error 106 at $00401000\r\n  $00401000\r\n\r\nprompt:>");
}

// EXITPROC is emptied before its procedure is called, so a procedure installed during the call is
// kept and runs next. INOUTRES goes from 5 to 0 before the first and from 7 to 0 before the
// second, and neither value reaches the exit status.
TEST_F(Termination, ExitProceduresRunInTurnEachOnceWithTheCodeCleared) {
    events.clear();
    EXITPROC = [] {
        events.push_back("first, INOUTRES " + std::to_string(INOUTRES));
        INOUTRES = 7;
        EXITPROC = [] { events.push_back("second, INOUTRES " + std::to_string(INOUTRES)); };
    };
    INOUTRES = 5;
    EXPECT_EQ(exit_code_of([] { DO_EXIT(); }), 0u);
    const std::vector<std::string> expected = {"first, INOUTRES 0", "second, INOUTRES 0"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(EXITPROC, nullptr);
}

// Exit procedures run before the report is written, so error 201 is replaced before any of its
// lines appear.
TEST_F(Termination, AnErrorInAnExitProcedureReplacesTheEarlierOne) {
    events.clear();
    EXITPROC = [] {
        events.push_back("first");
        // Must be installed before the error is raised, because that call does not return. The
        // termination started by the error then runs it.
        EXITPROC = [] { events.push_back("second"); };
        HANDLEERRORADDRFRAME(215, code_address(0x00402000), nullptr);
    };
    unsigned code = exit_code_of([] { HANDLEERRORADDRFRAME(201, code_address(0x00401000), nullptr); });
    EXPECT_EQ(code, 215u);
    EXPECT_EQ(events, (std::vector<std::string>{"first", "second"}));
    const std::vector<std::string> expected = {"Runtime error 215 at $00402000", "  $00402000", ""};
    EXPECT_EQ(output_lines(), expected);
}

// The procedure is taken out of EXITPROC before it runs. Otherwise the termination begun by error
// 215 would call it again, without end.
TEST_F(Termination, AnExitProcedureThatRaisesAnErrorRunsOnce) {
    events.clear();
    EXITPROC = [] {
        events.push_back("raising");
        HANDLEERRORADDRFRAME(215, code_address(0x00402000), nullptr);
    };
    EXPECT_EQ(exit_code_of([] { DO_EXIT(); }), 215u);
    EXPECT_EQ(events, (std::vector<std::string>{"raising"}));
}

// Finalisers run from the last started unit down to the first. INITCOUNT is lowered before each
// call, so after unit 3 raises its error the new termination goes on with unit 2 and does not
// repeat unit 3.
TEST_F(Termination, AnErrorInAFinaliserReplacesTheEarlierOneAndTheRestStillRun) {
    events.clear();
    INITFINAL.PROCS[0].FINALPROC = [] { events.push_back("unit 1"); };
    INITFINAL.PROCS[1].FINALPROC = [] { events.push_back("unit 2"); };
    INITFINAL.PROCS[2].FINALPROC = [] {
        events.push_back("unit 3");
        HANDLEERRORADDRFRAME(204, code_address(0x00403000), nullptr);
    };
    INITFINAL.PROCS[3].FINALPROC = [] { events.push_back("unit 4"); };
    // Marks the four entries above as started. TearDown puts the saved table back, so they do not
    // reach other tests.
    INITFINAL.INITCOUNT = 4;
    unsigned code = exit_code_of([] { HANDLEERRORADDRFRAME(201, code_address(0x00401000), nullptr); });
    EXPECT_EQ(code, 204u);
    EXPECT_EQ(events, (std::vector<std::string>{"unit 4", "unit 3", "unit 2", "unit 1"}));
    const std::vector<std::string> expected = {"Runtime error 204 at $00403000", "  $00403000", ""};
    EXPECT_EQ(output_lines(), expected);
    EXPECT_EQ(INITFINAL.INITCOUNT, 0);
}

// Only standard output is made to fail, yet the text in STDERR is lost too: the pending INOUTRES
// of 101 makes the later writes and flushes do nothing. The status stays 201.
TEST_F(Termination, AFailedReportWriteSilencesTheRestWithoutChangingTheStatus) {
    write_text_shortstr(0, OUTPUT, SHORTSTRING::of("left in OUTPUT"));
    write_text_shortstr(0, STDERR, SHORTSTRING::of("left in STDERR"));
    // The header reaches the console; from the address line on, writes fail.
    BACKTRACESTRFUNC = [](CODEPOINTER addr) {
        // The formatter is first called for the address line, after the header has gone out, so
        // the header is the only text that arrives.
        standard_output().fail_writes_with = 29;  // a write fault
        return SYSBACKTRACESTR(addr);
    };
    FakeFrames chain(3);
    unsigned code = exit_code_of([&] { HANDLEERRORADDRFRAME(201, code_address(0x00401000), chain.base()); });
    EXPECT_EQ(code, 201u);
    EXPECT_EQ(narrow(standard_output().console_written), "Runtime error 201 at $00401000\r\n");
    EXPECT_TRUE(standard_error().console_written.empty());  // its flush did nothing either
    EXPECT_EQ(INOUTRES, 101);
}

}  // namespace
