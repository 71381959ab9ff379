// The STABS reader on PE files made by the tests: the choice of function,
// file and line, the pieces of the backtrace line, and the fallback to bare
// addresses when no debug information can be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pe_fixture.h"
#include "platform/memory/memory_platform.h"
#include "runtime/lineinfo/lineinfo.h"
#include "runtime/lineinfo/file.h"
#include "runtime/lineinfo/stabs.h"
#include "runtime/reset.h"

namespace {

constexpr std::uint32_t ORPHAN = 0x00400800;  // a function below every file entry
constexpr std::uint32_t UNIT1 = 0x00401000;   // directory and file entries, main
constexpr std::uint32_t A = 0x00401100;       // VIVOD
constexpr std::uint32_t UNIT1_END = 0x00401200;
constexpr std::uint32_t UNIT2 = 0x00402000;   // code inlined from a header
constexpr std::uint32_t UNIT2_END = 0x00402200;
constexpr std::uint32_t UNIT3 = 0x00403000;   // a function with its size
constexpr std::uint32_t UNIT4 = 0x00404000;   // names too long for one line
constexpr std::uint32_t END = 0x00405000;     // end of the last unit
constexpr std::uint32_t STARTUP = 0x00406000; // start-up code of unit 2, after every unit

const std::string DIR = "/home/user/massiv/";
const std::string FILE = "program/massiv.cpp";
const std::string LONG_DIR = std::string(200, 'd') + "/";
const std::string LONG_FILE = std::string(100, 'f') + ".cpp";
const std::string LONG_FUNC = std::string(150, 'N');

StabsTable dialogue_table() {
    StabsTable t;
    t.add(0, "massiv.cpp", 511, 0);  // the linker's header entry: type 0, skipped
    t.function("ORPHAN:F1", ORPHAN);
    t.source(DIR, UNIT1);
    t.source(FILE, UNIT1);
    t.add(128, "integer:t1=r1;-32768;32767;", 0, 0);  // a type entry: skipped
    t.function("main:F1", UNIT1);
    t.line(30, 0);
    t.line(31, 0x20);
    t.function("VIVOD:F1", A);
    t.line(13, 0);  // two at the function's start: the last counts
    t.line(14, 0);
    t.line(15, 22);
    t.line(16, 128);
    t.source("", UNIT1_END);
    t.source("/other/", UNIT2);
    t.source("second.cpp", UNIT2);
    t.function("LATER:F1", UNIT2 + 0x100);
    t.line(5, 0);
    t.include("/usr/include/c++/vector", UNIT2 + 0x110);
    t.line(1124, 0x10);
    t.include("second.cpp", UNIT2 + 0x118);
    t.line(6, 0x18);
    t.function("_GLOBAL__sub_I_MAS:f1", STARTUP);
    t.line(40, 0);
    t.source("", UNIT2_END);
    t.source("/src/third.cpp", UNIT3);
    t.function("SIZED:F1", UNIT3);
    t.line(7, 0);
    t.function("", 0x20);  // the end of SIZED: its size
    t.source("", UNIT3 + 0x100);
    t.source(LONG_DIR, UNIT4);
    t.source(LONG_FILE, UNIT4);
    t.function(LONG_FUNC + ":F1", UNIT4);
    t.line(9, 0);
    t.source("", END);
    return t;
}

std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

CODEPOINTER code_address(std::uint32_t value) {
    return reinterpret_cast<CODEPOINTER>(std::uintptr_t{value});
}

// Each test gets its own file, reported as the program's own executable.
class StabsLookup : public ::testing::Test {
protected:
    void SetUp() override {
        memory_platform::reset();
        reset_io_state();
        SYSINITSTDIO();  // a report goes to the memory platform's standard output
        LINEINFO_init();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("massiv_lineinfo_") + info->name() + ".exe";
        for (char& c : name)
            if (c == '/')
                c = '_';
        path_ = (std::filesystem::temp_directory_path() / name).string();
    }

    void TearDown() override {
        INOUTRES = 0;
        if (debug_file_open())
            CLOSESTABS();
        reset_runtime_state();
        std::remove(path_.c_str());
    }

    void executable(const std::string& bytes) {
        std::ofstream(path_, std::ios::binary) << bytes;
        memory_platform::set_module_file_name(path_);
    }

    void missing_executable() { memory_platform::set_module_file_name(path_ + ".missing"); }

    static std::string line(std::uint32_t address) {
        return std::string(STABBACKTRACESTR(code_address(address)).view());
    }

    std::string path_;
};

struct LineCase {
    const char* what;
    std::uint32_t address;
    std::string expected;
};

// GETLINEINFO resolves the place of the instruction at the very address it
// is given; the formatter asks for the byte before a return address.
TEST_F(StabsLookup, PlacesFollowTheChoiceRules) {
    const std::string source = DIR + FILE;
    const LineCase cases[] = {
        {"inside a line: that line", A + 48, "  VIVOD,  line 15 of " + source},
        {"the start of a line: that line", A + 22, "  VIVOD,  line 15 of " + source},
        {"the start of the function: the last line entry there", A, "  VIVOD,  line 14 of " + source},
        {"beyond the last line, inside the unit", A + 200, "  VIVOD,  line 16 of " + source},
        {"the function before it in the unit", UNIT1 + 0x30, "  main,  line 31 of " + source},
        {"past the end of the unit: nobody's", UNIT1_END + 8, ""},
        {"a routine's own file again", UNIT2 + 0x120, "  LATER,  line 6 of /other/second.cpp"},
        {"code inlined from a header: its place without the routine", UNIT2 + 0x114,
         " line 1124 of /usr/include/c++/vector"},
        {"start-up code placed after every unit: its unit's file", STARTUP + 4,
         "  _GLOBAL__sub_I_MAS,  line 40 of /other/second.cpp"},
        {"a function with its size", UNIT3 + 0x10, "  SIZED,  line 7 of /src/third.cpp"},
        {"past a function's size, inside its unit: the unit's file", UNIT3 + 0x30, " of /src/third.cpp"},
        {"a function below every file entry", ORPHAN + 0x10, "  ORPHAN"},
        {"below every entry", ORPHAN - 0x100, ""},
        {"past the end of the last unit", END + 8, ""},
        {"past the end of the code", CODE_END + 8, ""},
    };
    executable(pe_with_stabs(dialogue_table()));
    for (const LineCase& c : cases) {
        SHORTSTRING FUNC, SOURCE;
        std::int32_t LINE = 0;
        EXPECT_TRUE(GETLINEINFO(c.address, FUNC, SOURCE, LINE));
        std::string pieces;
        if (FUNC.LENGTH != 0)
            pieces += "  " + std::string(FUNC.view());
        if (SOURCE.LENGTH != 0) {
            if (FUNC.LENGTH != 0)
                pieces += ", ";
            if (LINE != 0)
                pieces += " line " + std::to_string(LINE);
            pieces += " of " + std::string(SOURCE.view());
        }
        EXPECT_EQ(pieces, c.expected) << c.what;
    }
}

TEST_F(StabsLookup, BacktraceLineNamesTheCallBeforeAReturnAddress) {
    const std::string source = DIR + FILE;
    executable(pe_with_stabs(dialogue_table()));
    const LineCase cases[] = {
        {"a call inside a line", A + 49, "  $" + hex8(A + 49) + "  VIVOD,  line 15 of " + source},
        {"a call that ends the line before", A + 22, "  $" + hex8(A + 22) + "  VIVOD,  line 14 of " + source},
        {"a call that ends its unit's code", UNIT1_END, "  $" + hex8(UNIT1_END) + "  VIVOD,  line 16 of " + source},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(line(c.address), c.expected) << c.what;
        EXPECT_EQ(BACKTRACESTRFUNC, STABBACKTRACESTR) << c.what;
    }
}

TEST_F(StabsLookup, LookupGivesTheThreeResults) {
    executable(pe_with_stabs(dialogue_table()));
    SHORTSTRING FUNC = SHORTSTRING::of("junk");
    SHORTSTRING SOURCE = SHORTSTRING::of("junk");
    std::int32_t LINE = -1;
    EXPECT_TRUE(GETLINEINFO(A + 48, FUNC, SOURCE, LINE));
    EXPECT_EQ(FUNC.view(), "VIVOD");
    EXPECT_EQ(SOURCE.view(), DIR + FILE);
    EXPECT_EQ(LINE, 15);

    EXPECT_TRUE(GETLINEINFO(ORPHAN - 0x100, FUNC, SOURCE, LINE));
    EXPECT_EQ(FUNC.view(), "");
    EXPECT_EQ(SOURCE.view(), "");
    EXPECT_EQ(LINE, 0);
}

TEST_F(StabsLookup, LongNamesAreCutTo254AndTheLineTo255) {
    executable(pe_with_stabs(dialogue_table()));
    SHORTSTRING FUNC, SOURCE;
    std::int32_t LINE = 0;
    GETLINEINFO(UNIT4 + 2, FUNC, SOURCE, LINE);
    EXPECT_EQ(SOURCE.view(), (LONG_DIR + LONG_FILE).substr(0, 254));
    EXPECT_EQ(FUNC.view(), LONG_FUNC);
    EXPECT_EQ(LINE, 9);

    std::string whole = "  $" + hex8(UNIT4 + 2) + "  " + LONG_FUNC + ",  line 9 of " +
                        (LONG_DIR + LONG_FILE).substr(0, 254);
    EXPECT_EQ(line(UNIT4 + 2), whole.substr(0, 255));
}

TEST_F(StabsLookup, FileStaysOpenBetweenLookupsUntilFinalization) {
    executable(pe_with_stabs(dialogue_table()));
    EXPECT_FALSE(debug_file_open()) << "start-up does not touch the file";
    line(A + 48);
    EXPECT_TRUE(debug_file_open());
    EXPECT_EQ(memory_platform::open_file_count(), 1u);
    // Every lookup scans from the start of the entry section again.
    EXPECT_EQ(line(UNIT1 + 0x30), "  $" + hex8(UNIT1 + 0x30) + "  main,  line 31 of " + DIR + FILE);
    EXPECT_EQ(line(A + 48), "  $" + hex8(A + 48) + "  VIVOD,  line 15 of " + DIR + FILE);
    LINEINFO_finalize();
    EXPECT_FALSE(debug_file_open());
    EXPECT_EQ(memory_platform::open_file_count(), 0u);
    EXPECT_EQ(INOUTRES, 0);
}

// Filler entries of a type the lookup skips, up to entry number N.
void fill_to(StabsTable& t, std::size_t n) {
    while (t.size() < n)
        t.other(128, 0);
}

TEST_F(StabsLookup, TheNextFunctionMayLieAnywhereInTheSection) {
    // The function that ends FIRST comes far later in the section, in
    // another block than FIRST's entries.
    StabsTable t;
    t.source("f.cpp", 0x1000);
    t.function("FIRST:F1", 0x1000);
    t.line(1, 0);
    t.line(2, 0x10);
    fill_to(t, 3 * MAXSTABS);
    t.source("g.cpp", 0x2000);
    t.function("LATE:F1", 0x1020);
    t.line(7, 0);
    t.source("", 0x2100);
    executable(pe_with_stabs(t));
    EXPECT_EQ(line(0x1019), "  $00001019  FIRST,  line 2 of f.cpp");
    EXPECT_EQ(line(0x1025), "  $00001025  LATE,  line 7 of g.cpp");
}

TEST_F(StabsLookup, FileEndingBeforeItsEntryCountEndsTheScan) {
    StabsTable t;
    t.source("f.cpp", 0x1000);
    t.function("FIRST:F1", 0x1000);
    t.line(1, 0);
    t.line(2, 0x10);
    fill_to(t, 45);
    // The string section lies before the entries, which run to the end of
    // the file; the header promises 100 entries, the file holds 45 and a half.
    std::string bytes = pe_file({{".text", std::string(16, '\xC3')},
                                 {".stabstr", t.string_bytes()},
                                 {".stab", t.entry_bytes(), 100 * 12}});
    bytes.resize(bytes.size() - 6);
    executable(bytes);
    EXPECT_EQ(line(0x1020), "  $00001020  FIRST,  line 2 of f.cpp");
    EXPECT_EQ(STABCNT, 100);
    EXPECT_EQ(INOUTRES, 0);
}

struct BrokenCase {
    const char* what;
    std::string bytes;  // empty: no file at all
};

std::string with_signature(std::uint32_t signature) {
    return pe_file({{".text", std::string(16, '\xC3')},
                    {".stab", dialogue_table().entry_bytes()},
                    {".stabstr", dialogue_table().string_bytes()}},
                   signature);
}

TEST_F(StabsLookup, WithoutDebugInformationLinesAreAddressesAlone) {
    StabsTable t = dialogue_table();
    const BrokenCase cases[] = {
        {"no file", ""},
        {"a file under 64 bytes", std::string("MZ") + std::string(61, '\0')},
        {"no PE signature", with_signature(0x4558)},
        {"no string section",
         pe_file({{".text", std::string(16, '\xC3')}, {".stab", t.entry_bytes()}})},
        {"no entry section",
         pe_file({{".text", std::string(16, '\xC3')}, {".stabstr", t.string_bytes()}})},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        LINEINFO_init();
        if (c.bytes.empty())
            missing_executable();
        else
            executable(c.bytes);
        EXPECT_EQ(BACKTRACESTRFUNC(code_address(A + 48)).view(), "  $" + hex8(A + 48));
        EXPECT_FALSE(debug_file_open());
        EXPECT_EQ(memory_platform::open_file_count(), 0u);
        EXPECT_EQ(INOUTRES, 0) << "the failed open raises nothing";
        // The rest of the run gets the default formatter.
        EXPECT_EQ(BACKTRACESTRFUNC, SYSBACKTRACESTR);
    }
}

TEST_F(StabsLookup, LookupAfterAFailedOpenTriesAgain) {
    missing_executable();
    SHORTSTRING FUNC, SOURCE;
    std::int32_t LINE = 0;
    EXPECT_FALSE(GETLINEINFO(A + 48, FUNC, SOURCE, LINE));
    executable(pe_with_stabs(dialogue_table()));
    EXPECT_TRUE(GETLINEINFO(A + 48, FUNC, SOURCE, LINE));
    EXPECT_EQ(FUNC.view(), "VIVOD");
    EXPECT_EQ(LINE, 15);
}

TEST_F(StabsLookup, PendingResultMakesTheOpenFailAndIsCleared) {
    executable(pe_with_stabs(dialogue_table()));
    INOUTRES = 5;
    EXPECT_EQ(line(A + 48), "  $" + hex8(A + 48));
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_FALSE(debug_file_open());
    EXPECT_EQ(BACKTRACESTRFUNC, SYSBACKTRACESTR);
}

TEST_F(StabsLookup, ShortHeaderReadIsRunTimeError100) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string pe_beyond_end = std::string("MZ") + std::string(62, '\0');
    pe_beyond_end[60] = '\x00';
    pe_beyond_end[61] = '\x10';  // PE header at 4096, past the end
    std::string cut_in_sections = pe_with_stabs(dialogue_table()).substr(0, 128 + 248 + 60);
    const Case cases[] = {
        {"PE header past the end", pe_beyond_end},
        {"file ends in the section headers", cut_in_sections},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (debug_file_open())
            CLOSESTABS();
        memory_platform::standard_file(platform::STD_OUTPUT_HANDLE).console_written.clear();
        LINEINFO_init();
        executable(c.bytes);
        try {
            line(A + 48);
            ADD_FAILURE() << "no run-time error";
        } catch (const memory_platform::ProcessExit& exit) {
            EXPECT_EQ(exit.code, 100u);
        }
        // The new error's report, with plain addresses: its error line is the
        // address alone.
        std::u16string report = memory_platform::standard_file(platform::STD_OUTPUT_HANDLE).console_written;
        std::string text(report.begin(), report.end());
        ASSERT_EQ(text.rfind("Runtime error 100 at $", 0), 0u) << text;
        std::string address = text.substr(22, 8);
        EXPECT_EQ(text.substr(30, 15), "\r\n  $" + address + "\r\n") << text;
        EXPECT_EQ(BACKTRACESTRFUNC, SYSBACKTRACESTR);
        INOUTRES = 0;
    }
}

TEST_F(StabsLookup, CppRoutinesAreNamedAsTheirSourceNamesThem) {
    // The entries of a C++ unit carry mangled names before the colon.
    StabsTable t;
    t.source("/src/", 0x1000);
    t.source("listing.cpp", 0x1000);
    t.function("_ZNK7listing5Table4showEi:F(0,1)", 0x1000);
    t.line(12, 0);
    t.line(13, 8);
    t.function("_ZN12_GLOBAL__N_14cellEv:f(0,2)", 0x1040);
    t.line(20, 0);
    t.line(21, 4);
    t.function("main:F(0,3)", 0x1100);
    t.line(30, 0);
    t.line(31, 4);
    t.function("_Z31SYSWIN32_I386_EXCEPTION_HANDLERP19_EXCEPTION_POINTERS@4:F(0,4)", 0x1140);
    t.line(40, 0);
    t.function("handler@12:F(0,3)", 0x1180);
    t.line(50, 0);
    t.function("total@home:F(0,3)", 0x11C0);
    t.line(60, 0);
    t.function("cut\r\nshort:F(0,3)", 0x11E0);
    t.line(70, 0);
    t.source("", 0x1200);
    executable(pe_with_stabs(t));
    const LineCase cases[] = {
        {"a member function", 0x1010,
         "  $00001010  listing::Table::show(int) const,  line 13 of /src/listing.cpp"},
        {"a routine of an anonymous namespace", 0x1048,
         "  $00001048  (anonymous namespace)::cell(),  line 21 of /src/listing.cpp"},
        {"a routine with C linkage", 0x1108, "  $00001108  main,  line 31 of /src/listing.cpp"},
        {"a stdcall C++ routine: without its argument size", 0x1148,
         "  $00001148  SYSWIN32_I386_EXCEPTION_HANDLER(_EXCEPTION_POINTERS*),  line 40 of /src/listing.cpp"},
        {"a stdcall C routine", 0x1188, "  $00001188  handler,  line 50 of /src/listing.cpp"},
        {"an at sign without a size stays", 0x11C8, "  $000011C8  total@home,  line 60 of /src/listing.cpp"},
        {"a damaged name ends at a control character", 0x11E8, "  $000011E8  cut,  line 70 of /src/listing.cpp"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(line(c.address), c.expected);
    }
}

// The compiler's clones of a lambda and of a member function of a local
// class come without a function entry: their line entries follow those of
// the function before them, counted from their own start, which only the
// symbol table gives.
TEST_F(StabsLookup, RoutinesWithoutAFunctionEntryAreNamedByTheirSymbols) {
    StabsTable t;
    t.source("/src/lambda.cpp", 0x2000);
    t.function("_Z5outerv:F1", 0x2000);
    t.line(10, 0);
    t.line(11, 8);
    t.include("/src/lambda.cpp", 0x2020);  // the lambda's lines, from its start
    t.line(20, 0);
    t.line(21, 6);
    t.function("next:F1", 0x2040);
    t.line(30, 0);
    t.line(30, 10);
    t.line(31, 0);  // the local class member's lines, no file entry before them
    t.line(32, 6);
    t.function("last:F1", 0x2080);
    t.line(40, 0);
    t.source("", 0x2090);
    // Symbols: section 1 starts at CODE_START.
    const std::vector<Symbol> symbols = {
        {"__Z5outerv", 0x1000, 1, 0x20, 2},
        {"__ZZ5outervENKUlvE_clEv.constprop.0", 0x1020, 1, 0x20, 3},
        {"_next", 0x1040, 1, 0x20, 2},
        {"__ZZ4nextvEN5Local3getEv.isra.0", 0x1060, 1, 0x20, 3},
        {"_last", 0x1080, 1, 0x20, 2},
        {".text", 0x0, 1, 0, 3},  // no routine
        {"_data", 0x2100, 2, 0, 2},
    };
    executable(pe_with_stabs(t, symbols));
    const LineCase cases[] = {
        {"the routine before", 0x2009, "  $00002009  outer(),  line 11 of /src/lambda.cpp"},
        {"the routine before, past its lines", 0x201E, "  $0000201E  outer(),  line 11 of /src/lambda.cpp"},
        {"the lambda", 0x2027,
         "  $00002027  outer()::{lambda()#1}::operator()() const [clone .constprop.0],  line 21 of "
         "/src/lambda.cpp"},
        {"the routine after it", 0x2043, "  $00002043  next,  line 30 of /src/lambda.cpp"},
        {"the member function of a local class", 0x2067,
         "  $00002067  next()::Local::get() [clone .isra.0],  line 32 of /src/lambda.cpp"},
        {"the next routine with an entry", 0x2081, "  $00002081  last,  line 40 of /src/lambda.cpp"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(line(c.address), c.expected);
    }
}

// Code without entries of its own (a library's) between the units: named by
// its symbol, without a file.
TEST_F(StabsLookup, CodeWithoutEntriesIsNamedByItsSymbol) {
    StabsTable t;
    t.source("/src/a.cpp", 0x2000);
    t.function("first:F1", 0x2000);
    t.line(10, 0);
    t.source("", 0x2010);
    t.source("/src/b.cpp", 0x3000);
    t.function("_GLOBAL__sub_I_first:f1", 0x5000);  // start-up code, after the library's
    t.line(20, 0);
    t.source("", 0x3000);
    const std::vector<Symbol> symbols = {
        {"_first", 0x1000},
        {"_memcpy", 0x2000},
        {"__GLOBAL__sub_I_first", 0x4000, 1, 0x20, 3},
        {"__ZSt17__throw_bad_allocv", 0x4010},
    };
    executable(pe_with_stabs(t, symbols));
    EXPECT_EQ(line(0x3005), "  $00003005  memcpy");
    EXPECT_EQ(line(0x5005), "  $00005005  _GLOBAL__sub_I_first,  line 20 of /src/b.cpp");
    EXPECT_EQ(line(0x5015), "  $00005015  std::__throw_bad_alloc()");
}

}  // namespace
