// The terminal's answers to the backend's queries, told apart from keys of
// the same form. The way out reads what the terminal still sends up to its
// answer to the device-attributes query; the scanner must find that answer
// and nothing else, however the terminal's bytes are split between reads.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/keys/terminal_answers.h"

using posix_console::DeviceAttributesScanner;
using posix_console::parse_csi_parameters;
using posix_console::TerminalAnswers;

namespace {

using Answer = TerminalAnswers::Answer;

struct AnswerCase {
    const char* name;
    const char* parameters;  // between CSI and the final byte
    char final;
    int cursor_reports_expected;
    Answer answer;
};

const AnswerCase answer_cases[] = {
    {"keyboard_flags", "?31", 'u', 0, Answer::keyboard_flags},
    {"device_attributes", "?62;22", 'c', 0, Answer::device_attributes},
    {"cursor_report_expected", "12;40", 'R', 1, Answer::cursor_position},
    // The same bytes as Ctrl+F3 (CSI 1;5R) when no report is expected.
    {"cursor_report_unexpected_is_a_key", "1;5", 'R', 0, Answer::none},
    {"cursor_report_of_three_fields_is_none", "1;2;3", 'R', 1, Answer::none},
    {"kitty_key_is_no_flags_answer", "97;5", 'u', 0, Answer::none},
    {"other_leader_is_no_flags_answer", ">1", 'u', 0, Answer::none},
    {"key_without_leader_is_no_attributes", "1;5", 'c', 0, Answer::none},
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, AreToldFromKeys) {
    const AnswerCase& c = GetParam();
    TerminalAnswers answers;
    answers.expected_cursor_reports = c.cursor_reports_expected;
    auto p = parse_csi_parameters(c.parameters);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(answers.take(*p, c.final), c.answer);
    EXPECT_EQ(answers.cursor_report.has_value(), c.answer == Answer::cursor_position);
    EXPECT_EQ(answers.kitty_flags_reported, c.answer == Answer::keyboard_flags);
    EXPECT_EQ(answers.device_attributes_answers, c.answer == Answer::device_attributes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Answers, ::testing::ValuesIn(answer_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Answers, CursorReportGivesRowAndColumnOnce) {
    TerminalAnswers answers;
    answers.expected_cursor_reports = 1;
    EXPECT_EQ(answers.take(*parse_csi_parameters("12;40"), 'R'), Answer::cursor_position);
    ASSERT_TRUE(answers.cursor_report.has_value());
    EXPECT_EQ(answers.cursor_report->row, 12);
    EXPECT_EQ(answers.cursor_report->column, 40);
    EXPECT_EQ(answers.expected_cursor_reports, 0);
    // A second one is no longer expected: it is a key.
    EXPECT_EQ(answers.take(*parse_csi_parameters("3;4"), 'R'), Answer::none);
    EXPECT_EQ(answers.cursor_report->row, 12);
}

// A terminal that does not answer the cursor query still answers the device
// attributes query, after it: from then on the cursor report's form is
// Ctrl+F3 again.
TEST(Answers, DeviceAttributesEndTheWaitForACursorReport) {
    TerminalAnswers answers;
    answers.expected_cursor_reports = 1;
    EXPECT_EQ(answers.take(*parse_csi_parameters("?62;22"), 'c'), Answer::device_attributes);
    EXPECT_EQ(answers.expected_cursor_reports, 0);
    EXPECT_EQ(answers.take(*parse_csi_parameters("1;5"), 'R'), Answer::none);
    EXPECT_FALSE(answers.cursor_report.has_value());
}

struct ScanCase {
    const char* name;
    std::string bytes;
    int answers;
};

const ScanCase scan_cases[] = {
    {"answer", "\x1b[?62;22c", 1},
    {"answer_without_parameters", "\x1b[?c", 1},
    {"late_release_then_answer", "\x1b[13;1:3u\x1b[?1;2c", 1},
    {"two_answers", "\x1b[?1;2c\x1b[120;1:3u\x1b[?6c", 2},
    {"keyboard_flags_answer_is_none", "\x1b[?31u", 0},
    {"key_without_leader_is_none", "\x1b[99c\x1b[1;5c", 0},
    {"text_c_is_none", "abc?c[?c", 0},
    {"answer_after_a_cut_sequence", "\x1b[12\x1b[?1;2c", 1},
    {"escape_twice", "\x1b\x1b[?1;2c", 1},
    {"answer_cut_by_an_escape", "\x1b[?1\x1b[?62;22c", 1},
    {"broken_answer", "\x1b[?1;x2c", 0},
};

class DeviceAttributesScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(DeviceAttributesScan, FindsTheAnswersWhateverTheSplit) {
    const ScanCase& c = GetParam();
    DeviceAttributesScanner whole;
    EXPECT_EQ(whole.feed(c.bytes.data(), static_cast<long>(c.bytes.size())), c.answers);
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
        DeviceAttributesScanner split;
        int found = split.feed(c.bytes.data(), static_cast<long>(cut));
        found += split.feed(c.bytes.data() + cut, static_cast<long>(c.bytes.size() - cut));
        EXPECT_EQ(found, c.answers) << "cut after " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, DeviceAttributesScan, ::testing::ValuesIn(scan_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
