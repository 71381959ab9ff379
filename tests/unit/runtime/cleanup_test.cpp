// Protected clean-up blocks: clean-ups run innermost first before the halt,
// an error without an address ends in 217, and a block that ends the
// propagation resumes where it was set up.
#include <gtest/gtest.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "runtime/cleanup.h"
#include "runtime_fixture.h"

namespace {

using CleanupBlocks = RunTime;

// Shared by the clean-ups and the tests that check them. It outlives each test, so every test
// clears it before it sets up its blocks.
std::vector<std::string> events;

void record(void* name) {
    // The report is written only after every clean-up has run.
    events.push_back(std::string(static_cast<const char*>(name)) + ", " +
                     std::to_string(memory_platform::standard_file(platform::STD_OUTPUT_HANDLE).console_written.size()) + " written");
}

// Outer is pushed before inner, so the order of the events shows that the block pushed last runs
// first. The "0 written" in both shows that even the outermost clean-up ran ahead of the report.
TEST_F(CleanupBlocks, CleanupsRunInnermostFirstThenTheSameReportAndStatus) {
    events.clear();
    cleanup_block outer{record, const_cast<char*>("outer")};
    cleanup_block inner{record, const_cast<char*>("inner")};
    push_cleanup_block(outer);
    push_cleanup_block(inner);
    unsigned code = exit_code_of([] { HANDLEERRORADDRFRAME(201, code_address(0x00401000), nullptr); });
    EXPECT_EQ(code, 201u);
    EXPECT_EQ(events, (std::vector<std::string>{"inner, 0 written", "outer, 0 written"}));
    EXPECT_FALSE(cleanup_block_active());
    // With a null frame there is no caller to list, so the error address is the only line of the
    // backtrace.
    const std::vector<std::string> expected = {"Runtime error 201 at $00401000", "  $00401000", ""};
    EXPECT_EQ(output_lines(), expected);
}

// The number 5 passed in does not survive: without an address the status and report both carry
// 217, yet the block's clean-up still runs once.
TEST_F(CleanupBlocks, WithoutARecordedAddressThePropagationEndsIn217) {
    events.clear();
    cleanup_block block{record, const_cast<char*>("block")};
    push_cleanup_block(block);
    unsigned code = exit_code_of([] { HANDLEERRORADDRFRAME(5, nullptr, nullptr); });
    EXPECT_EQ(code, 217u);
    EXPECT_EQ(events.size(), 1u);
    ASSERT_FALSE(output_lines().empty());
    // These 24 characters stop after the first two digits of the address.
    EXPECT_EQ(output_lines()[0].substr(0, 24), "Runtime error 217 at $00");
    EXPECT_NE(ERRORADDR, nullptr);
}

// The 204 raised inside the clean-up replaces the 201 under way, in the status and the report
// alike. Inner is not run a second time, and outer still sees nothing written.
TEST_F(CleanupBlocks, AnErrorInACleanupGoesOnToTheOuterBlocks) {
    events.clear();
    cleanup_block outer{record, const_cast<char*>("outer")};
    cleanup_block inner{[](void*) {
                            events.push_back("inner raises");
                            HANDLEERRORADDRFRAME(204, code_address(0x00402000), nullptr);
                        },
                        nullptr};
    push_cleanup_block(outer);
    push_cleanup_block(inner);
    unsigned code = exit_code_of([] { HANDLEERRORADDRFRAME(201, code_address(0x00401000), nullptr); });
    EXPECT_EQ(code, 204u);
    EXPECT_EQ(events, (std::vector<std::string>{"inner raises", "outer, 0 written"}));
    EXPECT_EQ(output_lines()[0], "Runtime error 204 at $00402000");
}

TEST_F(CleanupBlocks, ABlockThatEndsThePropagationResumesWithOnlyTheOuterBlocksLeft) {
    events.clear();
    cleanup_block outer{record, const_cast<char*>("outer")};
    cleanup_block inner{record, const_cast<char*>("inner")};
    std::jmp_buf resume;
    cleanup_block catcher;
    // This block has a place to resume and no clean-up of its own.
    catcher.resume = &resume;
    push_cleanup_block(outer);
    bool resumed = false;
    // The jump buffer must be filled before the error is raised. The first return is 0 and raises
    // the error; the second, nonzero, comes from the catcher. Since resumed changes only after
    // that jump, its value is reliable without volatile.
    if (setjmp(resume) == 0) {
        push_cleanup_block(catcher);
        push_cleanup_block(inner);
        HANDLEERRORADDRFRAME(204, code_address(0x00401000), nullptr);
    } else {
        resumed = true;
    }
    EXPECT_TRUE(resumed);
    EXPECT_EQ(events, (std::vector<std::string>{"inner, 0 written"}));
    ASSERT_TRUE(cleanup_block_active());  // outer is still there
    // Outer is a local of this test, so it must be off the chain before the test returns.
    pop_cleanup_block(outer);
    EXPECT_FALSE(cleanup_block_active());
}

TEST_F(CleanupBlocks, AGuardRunsItsCleanupOnTheNormalWayOutToo) {
    events.clear();
    {
        // The inner scope ends the guard's life before the checks below; its destructor both
        // removes the block and runs the clean-up.
        cleanup_guard guard(record, const_cast<char*>("guard"));
        EXPECT_TRUE(cleanup_block_active());
    }
    EXPECT_FALSE(cleanup_block_active());
    EXPECT_EQ(events, (std::vector<std::string>{"guard, 0 written"}));
}

}  // namespace
