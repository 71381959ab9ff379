// The DWARF reader's fallback: without readable debug information every line
// is the address alone and the hook goes back to the default formatter; an
// address outside every compilation unit names nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/memory/memory_platform.h"
#include "runtime/lineinfo.h"

namespace {

// Each test sets a module file, looks up a code address through the BACKTRACESTRFUNC hook or
// GETLINEINFO, and compares the text or the out-parameters. The reader's state is global, so SetUp
// resets it and runs LINEINFO_init, and TearDown closes the file that a successful read leaves
// open. The hook's value after a call tells which way the lookup went: STABBACKTRACESTR when the
// file could be read, SYSBACKTRACESTR when it could not.
std::string hex8(const void* p) {
    char text[9];
    // The cast keeps the low 32 bits, as SYSBACKTRACESTR does: 0x5555000012AB gives 000012AB,
    // eight digits that fill the buffer together with the terminator.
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
        if (OPENED)
            CLOSESTABS();
        reset_report_state();
        std::remove(path_.c_str());
    }
    std::string path_;
};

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
        // A failed lookup leaves the hook at SYSBACKTRACESTR, which reads no file; without a new
        // LINEINFO_init the later cases would pass without trying theirs.
        LINEINFO_init();
        if (c.file != nullptr) {
            memory_platform::set_module_file_name(c.file);
        } else {
            if (!c.bytes.empty())
                std::ofstream(path_, std::ios::binary) << c.bytes;
            // The suffix keeps a file left at path_ by an aborted run from being found in the case
            // that wants none.
            memory_platform::set_module_file_name(c.bytes.empty() ? path_ + ".missing" : path_);
        }
        EXPECT_EQ(std::string(BACKTRACESTRFUNC(address).view()), "  $" + hex8(address));
        EXPECT_FALSE(OPENED);
        EXPECT_EQ(INOUTRES, 0);
        EXPECT_EQ(BACKTRACESTRFUNC, SYSBACKTRACESTR);
    }
}

TEST_F(DwarfLookup, OwnFileNamesTheRoutine) {
    memory_platform::set_module_file_name("/proc/self/exe");
    void* address = reinterpret_cast<void*>(&dwarf_lookup_probe);
    EXPECT_EQ(std::string(BACKTRACESTRFUNC(address).view()),
              "  $" + hex8(address) + "  dwarf_lookup_probe,  of " + __FILE__);
    EXPECT_EQ(BACKTRACESTRFUNC, STABBACKTRACESTR);
}

TEST_F(DwarfLookup, AddressOutsideEveryUnitNamesNothing) {
    memory_platform::set_module_file_name("/proc/self/exe");
    // Code of the C library, a shared object without a unit in this file.
    void* address = reinterpret_cast<void*>(&std::fclose);
    SHORTSTRING FUNC, SOURCE;
    // Starts at -1 so that the 0 expected below must have been written by the lookup.
    std::int32_t LINE = -1;
    EXPECT_TRUE(GETLINEINFO(reinterpret_cast<std::uintptr_t>(address), FUNC, SOURCE, LINE));
    EXPECT_TRUE(FUNC.empty());
    EXPECT_TRUE(SOURCE.empty());
    EXPECT_EQ(LINE, 0);
    EXPECT_TRUE(OPENED);
}

}  // namespace
