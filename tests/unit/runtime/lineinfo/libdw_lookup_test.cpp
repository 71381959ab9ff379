// The native reader (libdw) on files the tests choose: without readable debug
// information every line is the address alone and the
// hook goes back to the default formatter; an address outside every unit
// names nothing; damaged copies of this program end every lookup.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "runtime/lineinfo/file.h"
#include "runtime/lineinfo/lineinfo.h"
#include "runtime/reset.h"
#include "tests/support/system_libraries.h"
#include "textio/text_driver.h"

namespace {

std::string hex8(const void* p) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}

extern "C" __attribute__((noinline)) int libdw_lookup_probe() { return 7; } constexpr int probe_line = __LINE__;

std::string own_bytes() {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LibdwLookup : public ::testing::Test {
protected:
    void SetUp() override {
        memory_platform::reset();
        reset_io_state();
        load_system_libraries();
        LINEINFO_init();
        path_ = (std::filesystem::temp_directory_path() /
                 ("massiv lineinfo libdw " + std::to_string(::testing::UnitTest::GetInstance()->random_seed())))
                    .string();
    }
    void TearDown() override {
        if (debug_file_open())
            close_debug_file();
        reset_runtime_state();
        std::remove(path_.c_str());
    }
    void use_file(const std::string& bytes) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
        memory_platform::set_module_file_name(path_);
    }
    std::string path_;
};

TEST_F(LibdwLookup, StartOfARoutineNamesItsOpeningLine) {
    memory_platform::set_module_file_name("/proc/self/exe");
    SHORTSTRING FUNC, SOURCE;
    std::int32_t LINE = 0;
    EXPECT_TRUE(GETLINEINFO(reinterpret_cast<std::uintptr_t>(&libdw_lookup_probe), FUNC, SOURCE, LINE));
    EXPECT_EQ(FUNC.view(), "libdw_lookup_probe");
    EXPECT_EQ(SOURCE.view(), __FILE__);
    EXPECT_EQ(LINE, probe_line);
}

TEST_F(LibdwLookup, WithoutDebugInformationLinesAreAddressesAlone) {
    std::string stripped;
    {
        std::ifstream in(MASSIV_STRIPPED_ELF, std::ios::binary);
        stripped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(stripped.empty());
    }
    struct Case {
        const char* what;
        bool exists;
        std::string bytes;
    };
    const Case cases[] = {
        {"no file", false, ""},
        {"an empty file", true, ""},
        {"a file under 64 bytes", true, "\x7f" "ELF"},
        {"not an ELF file", true, std::string(4096, 'x')},
        {"an ELF file without debug information", true, stripped},
    };
    void* address = reinterpret_cast<void*>(&libdw_lookup_probe);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LINEINFO_init();
        if (c.exists)
            use_file(c.bytes);
        else
            memory_platform::set_module_file_name(path_ + ".missing");
        EXPECT_EQ(std::string(BACKTRACESTRFUNC(address).view()), "  $" + hex8(address));
        EXPECT_FALSE(debug_file_open());
        EXPECT_EQ(INOUTRES, 0);
        EXPECT_EQ(BACKTRACESTRFUNC, SYSBACKTRACESTR);
    }
}

TEST_F(LibdwLookup, AddressOutsideEveryUnitNamesNothing) {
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

TEST_F(LibdwLookup, AddressAboveFourGiBIsShownWhole) {
    memory_platform::set_module_file_name("/proc/self/exe");
    // Where the shared libraries of a 64-bit process lie.
    void* address = reinterpret_cast<void*>(std::uintptr_t{0x7F3A12345678});
    EXPECT_EQ(std::string(BACKTRACESTRFUNC(address).view()), "  $7F3A12345678");
    EXPECT_TRUE(debug_file_open());
}

// Where a section of the ELF file lies, read from its section headers.
struct Section {
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t header = 0;  // where its header lies
};

Section section_named(const std::string& elf, const char* name) {
    Elf64_Ehdr file;
    std::memcpy(&file, elf.data(), sizeof file);
    auto header = [&](std::size_t i) {
        Elf64_Shdr h;
        std::memcpy(&h, elf.data() + file.e_shoff + i * sizeof h, sizeof h);
        return h;
    };
    const Elf64_Shdr names = header(file.e_shstrndx);
    for (std::size_t i = 0; i < file.e_shnum; i++) {
        const Elf64_Shdr h = header(i);
        if (std::strcmp(elf.data() + names.sh_offset + h.sh_name, name) == 0)
            return {h.sh_offset, h.sh_size, file.e_shoff + i * sizeof h};
    }
    return {};
}

template <typename T>
void put(std::string& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

TEST_F(LibdwLookup, DamagedCopiesEndEveryLookup) {
    // Copies of this program damaged one way each: every lookup must end
    // (without a fault, which the sanitizers watch on their build, and
    // without a run-time error), with texts of at most 254 characters. The
    // undamaged file's results tell whether the damage reached what the
    // lookups read.
    const std::string original = own_bytes();
    const std::uintptr_t addresses[] = {
        reinterpret_cast<std::uintptr_t>(&libdw_lookup_probe),
        reinterpret_cast<std::uintptr_t>(&GETLINEINFO) + 16,
        reinterpret_cast<std::uintptr_t>(&set_routine_name) + 8,
    };
    auto results = [&] {
        std::string found;
        for (std::uintptr_t address : addresses) {
            SHORTSTRING FUNC, SOURCE;
            std::int32_t LINE = -1;
            GETLINEINFO(address, FUNC, SOURCE, LINE);
            EXPECT_LE(FUNC.LENGTH, 254);
            EXPECT_LE(SOURCE.LENGTH, 254);
            EXPECT_GE(LINE, 0);
            found += std::string(FUNC.view()) + "|" + std::string(SOURCE.view()) + "|" + std::to_string(LINE) + "\n";
        }
        EXPECT_EQ(INOUTRES, 0);
        if (debug_file_open())
            close_debug_file();
        return found;
    };
    use_file(original);
    const std::string undamaged = results();
    ASSERT_NE(undamaged.find("libdw_lookup_probe"), std::string::npos);

    Elf64_Ehdr file;
    std::memcpy(&file, original.data(), sizeof file);
    const Section line = section_named(original, ".debug_line");
    const Section info = section_named(original, ".debug_info");
    const Section strings = section_named(original, ".shstrtab");
    ASSERT_GT(line.size, 0u);
    ASSERT_GT(info.size, 0u);

    std::vector<std::pair<std::string, std::string>> copies;
    for (std::size_t cut : {original.size() / 2, static_cast<std::size_t>(line.offset + 100),
                            static_cast<std::size_t>(info.offset + 1000)})
        copies.emplace_back("cut at " + std::to_string(cut), original.substr(0, cut));
    std::mt19937 random(20261225);  // the same damage on every run
    // Bytes overwritten all over the section, so that every unit's share of
    // it is hit: one byte in every STRIDE, a different stride each round.
    for (const Section* s : {&line, &info}) {
        for (int round = 0; round < 8; ++round) {
            std::string bytes = original;
            const std::size_t stride = 61 + 97 * static_cast<std::size_t>(round);
            for (std::size_t at = random() % stride; at < s->size; at += stride)
                bytes[s->offset + at] = static_cast<char>(random());
            copies.emplace_back((s == &line ? ".debug_line" : ".debug_info") + std::string(", one byte in ") +
                                    std::to_string(stride),
                                bytes);
        }
    }
    // A line table whose first unit claims the most bytes there are.
    std::string long_unit = original;
    put<std::uint32_t>(long_unit, line.offset, 0xFFFFFFF0u);
    copies.emplace_back("a line table unit of 4 GiB", long_unit);
    std::string bad_headers = original;
    put<std::uint64_t>(bad_headers, offsetof(Elf64_Ehdr, e_shoff), ~std::uint64_t{0});
    copies.emplace_back("section headers at the top of the address space", bad_headers);
    std::string bad_names = original;
    put<std::uint64_t>(bad_names, strings.header + offsetof(Elf64_Shdr, sh_offset), ~std::uint64_t{0});
    copies.emplace_back("section names at the top of the address space", bad_names);
    std::string bad_line_offset = original;
    put<std::uint64_t>(bad_line_offset, line.header + offsetof(Elf64_Shdr, sh_offset), original.size() - 8);
    copies.emplace_back(".debug_line past the file's end", bad_line_offset);

    int changed = 0;
    for (const auto& [what, bytes] : copies) {
        SCOPED_TRACE(what);
        use_file(bytes);
        if (results() != undamaged) ++changed;
    }
    // Else the damage missed what the lookups read, and the test shows nothing.
    EXPECT_GT(changed, static_cast<int>(copies.size()) / 2);
}

}  // namespace
