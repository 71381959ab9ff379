// The way out reads what the terminal still sends up to its answer to the
// device-attributes query; the scanner must find that answer and nothing
// else, however the terminal's bytes are split between reads.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/keys/terminal_answers.h"

using posix_console::DeviceAttributesScanner;

namespace {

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
