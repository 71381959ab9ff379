// The build's reader on the test program's own debug information (STABS in
// the PE file on win32, DWARF in the ELF file on native): the byte before a
// return address names its routine, the source file and the line of the
// call; a routine's first byte its opening line.
#include <gtest/gtest.h>

#include <string>

#include "probe_header.h"
#include "runtime/lineinfo/lineinfo.h"
#include "runtime/lineinfo/file.h"

// Must stay out of line: with a frame of its own, level 0 is the address just after the call in
// the probe, whereas inlined it would be the probe's own return address.
extern "C" __attribute__((noinline)) void* caller_return_address() {
    return __builtin_return_address(0);
}

// Counts to the line directly below, where the routine opens, so nothing may come between the two.
constexpr int PROBE_SITE_LINE = __LINE__ + 1;
extern "C" __attribute__((noinline)) void* PROBE_SITE(int& line) {
    // Records the line of the call below; the two must stay adjacent.
    line = __LINE__ + 1;
    void* address = caller_return_address();
    return address;
}

namespace probe {
__attribute__((noinline)) void* cpp_site(int& line) {
    line = __LINE__ + 1;
    void* address = caller_return_address();
    return address;
}
}  // namespace probe

namespace {

struct Found {
    std::string func;
    std::string source;
    std::int32_t line = -1;
};

// The place of the instruction that holds ADDRESS.
Found lookup(std::uintptr_t address) {
    SHORTSTRING FUNC, SOURCE;
    Found found;
    // A failed lookup does not stop the test, so the caller's comparisons still report what was
    // found.
    EXPECT_TRUE(GETLINEINFO(address, FUNC, SOURCE, found.line));
    found.func = FUNC.view();
    found.source = SOURCE.view();
    return found;
}

bool ends_with(const std::string& s, const std::string& tail) {
    // The size check comes first because the subtraction would wrap around for a tail longer than
    // the string.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(OwnDebugInfo, ReturnAddressNamesRoutineFileAndCallLine) {
    struct Case {
        const char* what;
        void* (*probe)(int&);
        std::string func;
        std::string file_end;
    };
    const Case cases[] = {
        {"a routine with C linkage", PROBE_SITE, "PROBE_SITE", "own_debug_info_test.cpp"},
        {"a C++ routine: as its source names it", probe::cpp_site, "probe::cpp_site(int&)",
         "own_debug_info_test.cpp"},
        {"a routine in a header: the header", PROBE_IN_HEADER, "PROBE_IN_HEADER", "probe_header.h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int line = 0;
        void* address = c.probe(line);
        // A return address is the first byte after the call and may already belong to the next
        // line. A five-byte call at 0x1000 returns to 0x1005, so 0x1004 is looked up, still inside
        // the call.
        Found found = lookup(reinterpret_cast<std::uintptr_t>(address) - 1);
        EXPECT_EQ(found.func, c.func);
        EXPECT_EQ(found.line, line);
        EXPECT_TRUE(ends_with(found.source, "/tests/unit/runtime/lineinfo/" + c.file_end)) << found.source;
    }
}

TEST(OwnDebugInfo, SourceIsTheFullPathOfTheFile) {
    int line = 0;
    Found found = lookup(reinterpret_cast<std::uintptr_t>(PROBE_SITE(line)) - 1);
    EXPECT_EQ(found.source, __FILE__);
}

TEST(OwnDebugInfo, StartOfARoutineIsItsOpeningLine) {
    // Nothing is subtracted here: this is the routine's own first byte, and the byte before it
    // lies outside the routine.
    Found found = lookup(reinterpret_cast<std::uintptr_t>(&PROBE_SITE));
    EXPECT_EQ(found.func, "PROBE_SITE");
    EXPECT_EQ(found.line, PROBE_SITE_LINE);
    EXPECT_EQ(found.source, __FILE__);
}

TEST(OwnDebugInfo, BacktraceLineHasEveryPiece) {
    // Starting from the default formatter, the later check for STABBACKTRACESTR cannot pass on a
    // hook left by an earlier test.
    BACKTRACESTRFUNC = SYSBACKTRACESTR;
    LINEINFO_init();
    int line = 0;
    void* address = PROBE_SITE(line);
    char hex[9];
    // The cast keeps the low 32 bits, so a 64-bit address 0x7F1234ABCDEF gives 34ABCDEF, which
    // with the terminator fills the nine bytes.
    std::snprintf(hex, sizeof hex, "%08X",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(address)));
    std::string expected = std::string("  $") + hex + "  PROBE_SITE,  line " +
                           std::to_string(line) + " of " + __FILE__;
    EXPECT_EQ(std::string(BACKTRACESTRFUNC(address).view()), expected);
    EXPECT_TRUE(debug_file_open());
    EXPECT_EQ(BACKTRACESTRFUNC, STABBACKTRACESTR) << "the hook is put back";
    // The lookup leaves the file open for the next one; finalization is what closes it.
    LINEINFO_finalize();
    EXPECT_FALSE(debug_file_open());
}

}  // namespace
