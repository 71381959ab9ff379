// The whole dialogue on the memory console: keys typed as console input
// events, the screen read back cell by cell, the report read from the
// standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "runtime/stack.h"
#include "tests/unit/runtime/runtime_fixture.h"

int massiv_main();
extern std::int16_t MAS[10];

namespace {

using memory_platform::console;

struct DialogueRun {
    unsigned exit_code;
    std::vector<std::string> rows;  // the 25 rows of the screen, trailing blanks kept
    std::pair<int, int> cursor;     // 0-based column and row
    std::string report;             // what reached the standard output
};

class Dialogue : public RunTime {
protected:
    // Runs the dialogue with the given text typed (each character one key
    // press and release; "\r" is Enter), then one more key for the final
    // wait. Every run starts from the run-time's start state.
    DialogueRun run_dialogue(std::u16string_view typed) {
        RunTime::SetUp();
        for (auto& element : MAS) element = 0;
        console().cells.assign(80 * 25, platform::CHAR_INFO{u'#', 7});  // CLRSCR must clear it
        memory_platform::queue_text(typed);
        memory_platform::queue_text(u"x");
        STACKTOP = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        DialogueRun run{};
        run.exit_code = exit_code_of([] { massiv_main(); });
        for (int y = 0; y < 25; ++y) run.rows.push_back(narrow(memory_platform::row_text(y)));
        run.cursor = {console().cursor.X, console().cursor.Y};
        run.report = narrow(standard_output().console_written);
        return run;
    }
};

std::string trimmed(const std::string& row) { return row.substr(0, row.find_last_not_of(' ') + 1); }

const char16_t* const example_input = u"5\r-3\r12\r0\r7\r100\r-32768\r32767\r8\r1\r";

TEST_F(Dialogue, ExampleSessionRowByRow) {
    DialogueRun run = run_dialogue(example_input);
    EXPECT_EQ(run.exit_code, 0u);
    const std::vector<std::string> expected = {
        "Vvedi 1 element :>5",
        "Vvedi 2 element :>-3",
        "Vvedi 3 element :>12",
        "Vvedi 4 element :>0",
        "Vvedi 5 element :>7",
        "Vvedi 6 element :>100",
        "Vvedi 7 element :>-32768",
        "Vvedi 8 element :>32767",
        "Vvedi 9 element :>8",
        "Vvedi 10 element :>1",
        "Ishodniy massiv:",
        "5 -3 12 0 7 100 -32768 32767 8 1 ",
        "Konechiy massiv:",
        "1 8 32767 -32768 100 7 0 12 -3 5 ",
    };
    for (std::size_t row = 0; row < expected.size(); ++row) {
        const std::string& text = expected[row];
        EXPECT_EQ(run.rows[row].substr(0, text.size()), text) << "row " << row + 1;
        EXPECT_EQ(run.rows[row].find_first_not_of(' ', text.size()), std::string::npos) << "row " << row + 1;
    }
    for (std::size_t row = expected.size(); row < 25; ++row) EXPECT_EQ(trimmed(run.rows[row]), "");
    EXPECT_EQ(run.cursor, std::make_pair(0, 14));
    EXPECT_EQ(run.report, "");  // a normal end writes nothing of its own
    EXPECT_EQ(MAS[0], 1);       // reversed in place, the middle pair too
    EXPECT_EQ(MAS[4], 100);
    EXPECT_EQ(MAS[5], 7);
}

TEST_F(Dialogue, RestOfALineIsSkippedAndBlankLinesWait) {
    DialogueRun run = run_dialogue(u"7 8\r\r   \r42\r3\r4\r5\r6\r7\r8\r9\r10\r");
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(trimmed(run.rows[0]), "Vvedi 1 element :>7 8");
    EXPECT_EQ(trimmed(run.rows[1]), "Vvedi 2 element :>");  // Enter alone: on to the next row
    EXPECT_EQ(trimmed(run.rows[2]), "");                    // three blanks
    EXPECT_EQ(trimmed(run.rows[3]), "42");                  // no new prompt
    EXPECT_EQ(trimmed(run.rows[4]), "Vvedi 3 element :>3");
    EXPECT_EQ(trimmed(run.rows[12]), "Ishodniy massiv:");
    EXPECT_EQ(run.rows[13], "7 42 3 4 5 6 7 8 9 10 " + std::string(80 - 22, ' '));
}

TEST_F(Dialogue, BadLinesEndTheProgramWithARunTimeError) {
    struct Case {
        std::u16string typed;
        unsigned number;
    };
    const Case cases[] = {
        {u"abc\r", 106},
        {u"5x\r", 106},
        {u"32768\r", 201},
        {u"-32769\r", 201},
        {u"1\r2\r$FFFF\r", 201},
    };
    for (const Case& c : cases) {
        DialogueRun run = run_dialogue(c.typed);
        EXPECT_EQ(run.exit_code, c.number) << narrow(c.typed);
        const std::string start = "Runtime error " + std::to_string(c.number) + " at $";
        ASSERT_EQ(run.report.substr(0, start.size()), start) << run.report;
        const std::string address = run.report.substr(start.size(), 10);
        EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), 8u) << run.report;
        EXPECT_EQ(address.substr(8), "\r\n");
        // Nothing was stored for the failing prompt, and no listing followed.
        EXPECT_EQ(MAS[c.typed.size() > 8 ? 2 : 0], 0);
        for (const std::string& row : run.rows) EXPECT_EQ(row.find("massiv:"), std::string::npos);
    }
}

}  // namespace
