// The DWARF reader's fallback: without readable debug information every line
// is the address alone and the hook goes back to the default formatter; an
// address outside every compilation unit names nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/memory/memory_platform.h"
#include "runtime/lineinfo/lineinfo.h"
#include "runtime/lineinfo/file.h"
#include "runtime/lineinfo/dwarf.h"

namespace {

std::string hex8(const void* p) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}

class DwarfLookup : public ::testing::Test {
protected:
    void SetUp() override {
        memory_platform::reset();
        reset_io_state();
        LINEINFO_init();
        path_ = (std::filesystem::temp_directory_path() / "massiv_lineinfo_dwarf.bin").string();
    }
    void TearDown() override {
        if (debug_file_open())
            CLOSESTABS();
        reset_report_state();
        std::remove(path_.c_str());
    }
    std::string path_;
};

constexpr int PROBE_LINE = __LINE__ + 1;
extern "C" __attribute__((noinline)) int dwarf_lookup_probe() {
    return 7;
}

TEST_F(DwarfLookup, WithoutDebugInformationLinesAreAddressesAlone) {
    struct Case {
        const char* what;
        std::string bytes;  // empty: no file
        const char* file;   // an existing file instead of BYTES
    };
    const Case cases[] = {
        {"no file", "", nullptr},
        {"a file under 64 bytes", "\x7f" "ELF", nullptr},
        {"not an ELF file", std::string(4096, 'x'), nullptr},
        {"an ELF file without debug information", "", MASSIV_STRIPPED_ELF},
    };
    void* address = reinterpret_cast<void*>(&dwarf_lookup_probe);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LINEINFO_init();
        if (c.file != nullptr) {
            memory_platform::set_module_file_name(c.file);
        } else {
            if (!c.bytes.empty())
                std::ofstream(path_, std::ios::binary) << c.bytes;
            memory_platform::set_module_file_name(c.bytes.empty() ? path_ + ".missing" : path_);
        }
        EXPECT_EQ(std::string(BACKTRACESTRFUNC(address).view()), "  $" + hex8(address));
        EXPECT_FALSE(debug_file_open());
        EXPECT_EQ(INOUTRES, 0);
        EXPECT_EQ(BACKTRACESTRFUNC, SYSBACKTRACESTR);
    }
}

TEST_F(DwarfLookup, OwnFileNamesTheRoutine) {
    memory_platform::set_module_file_name("/proc/self/exe");
    // A return address just after the routine's first byte: the line names
    // its first instruction, on one of the routine's three lines.
    void* address = reinterpret_cast<char*>(&dwarf_lookup_probe) + 1;
    const std::string line(BACKTRACESTRFUNC(address).view());
    const std::string head = "  $" + hex8(address) + "  dwarf_lookup_probe,  line ";
    const std::string tail = std::string(" of ") + __FILE__;
    ASSERT_EQ(line.substr(0, head.size()), head) << line;
    ASSERT_GT(line.size(), head.size() + tail.size()) << line;
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    const int number = std::stoi(line.substr(head.size()));
    EXPECT_GE(number, PROBE_LINE);
    EXPECT_LE(number, PROBE_LINE + 2);
    EXPECT_EQ(BACKTRACESTRFUNC, STABBACKTRACESTR);
}

TEST_F(DwarfLookup, AddressOutsideEveryUnitNamesNothing) {
    memory_platform::set_module_file_name("/proc/self/exe");
    // Code of the C library, a shared object without a unit in this file.
    void* address = reinterpret_cast<void*>(&std::fclose);
    SHORTSTRING FUNC, SOURCE;
    std::int32_t LINE = -1;
    EXPECT_TRUE(GETLINEINFO(reinterpret_cast<std::uintptr_t>(address), FUNC, SOURCE, LINE));
    EXPECT_TRUE(FUNC.empty());
    EXPECT_TRUE(SOURCE.empty());
    EXPECT_EQ(LINE, 0);
    EXPECT_TRUE(debug_file_open());
}

TEST_F(DwarfLookup, AddressAboveFourGiBIsShownWhole) {
    memory_platform::set_module_file_name("/proc/self/exe");
    // Where the shared libraries of a 64-bit process lie.
    void* address = reinterpret_cast<void*>(std::uintptr_t{0x7F3A12345678});
    EXPECT_EQ(std::string(BACKTRACESTRFUNC(address).view()), "  $7F3A12345678");
    EXPECT_TRUE(debug_file_open());
}

TEST_F(DwarfLookup, DamagedDebugInformationEndsEveryLookupWithoutAFault) {
    // A copy of this program with one stretch of its debug information
    // overwritten at a time: every lookup must end (without a fault, which
    // the sanitizers watch on their build, and without a run-time error),
    // with texts of at most 254 characters. The undamaged file's results
    // tell whether the damage reached what the lookups read.
    std::ifstream in("/proc/self/exe", std::ios::binary);
    const std::string original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    memory_platform::set_module_file_name("/proc/self/exe");
    ASSERT_TRUE(OPENSTABS());
    const DebugSections s = DEBUG_SECTIONS;
    CLOSESTABS();
    const ElfSection damaged[] = {s.info, s.abbrev, s.line, s.aranges, s.rnglists, s.str, s.symtab};
    const std::uintptr_t addresses[] = {
        reinterpret_cast<std::uintptr_t>(&dwarf_lookup_probe),
        reinterpret_cast<std::uintptr_t>(&GETLINEINFO) + 16,
        reinterpret_cast<std::uintptr_t>(&set_routine_name) + 8,
    };
    std::string undamaged;
    memory_platform::set_module_file_name("/proc/self/exe");
    for (std::uintptr_t address : addresses) {
        SHORTSTRING FUNC, SOURCE;
        std::int32_t LINE = 0;
        GETLINEINFO(address, FUNC, SOURCE, LINE);
        undamaged += std::string(FUNC.view()) + "|" + std::string(SOURCE.view()) + "|" + std::to_string(LINE) + "\n";
    }
    CLOSESTABS();
    int changed = 0;
    std::mt19937 random(20261222);  // the same damage on every run
    for (int round = 0; round < 70; ++round) {
        const ElfSection& section = damaged[round % std::size(damaged)];
        if (!section.found()) continue;
        std::string bytes = original;
        // This file's unit comes first in the program: its entries, its
        // abbreviations and its line table lie at the sections' starts.
        const std::int64_t reach = section.size < 32768 ? section.size : 32768;
        const auto at = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(reach));
        for (std::int64_t i = at; i < at + 16 && i < section.size; ++i)
            bytes[static_cast<std::size_t>(section.offset + i)] = static_cast<char>(random());
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
        memory_platform::set_module_file_name(path_);
        SCOPED_TRACE(testing::Message() << "round " << round << ", damage at " << section.offset + at);
        std::string found;
        for (std::uintptr_t address : addresses) {
            SHORTSTRING FUNC, SOURCE;
            std::int32_t LINE = 0;
            EXPECT_TRUE(GETLINEINFO(address, FUNC, SOURCE, LINE));
            EXPECT_LE(FUNC.LENGTH, 254);
            EXPECT_LE(SOURCE.LENGTH, 254);
            found += std::string(FUNC.view()) + "|" + std::string(SOURCE.view()) + "|" + std::to_string(LINE) + "\n";
        }
        EXPECT_EQ(INOUTRES, 0);
        CLOSESTABS();
        if (found != undamaged) ++changed;
    }
    // Else the damage missed what the lookups read, and the test shows nothing.
    EXPECT_GT(changed, 0);
}

}  // namespace
