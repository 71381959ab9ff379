// Routine names in backtrace lines: C++ routines as their source names them,
// everything else as the debug information holds it, cut at 254 characters.
#include <gtest/gtest.h>

#include <string>

#include "runtime/lineinfo/lineinfo.h"

namespace {

std::string shown(const std::string& name) {
    SHORTSTRING FUNC = SHORTSTRING::of("left over from before");
    set_routine_name(FUNC, name.c_str());
    return std::string(FUNC.view());
}

TEST(RoutineName, MangledNamesAreShownAsTheSourceHasThem) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"_ZN8platform5SleepEj", "platform::Sleep(unsigned int)"},
        {"_ZNK7listing5Table4showEi", "listing::Table::show(int) const"},
        {"_Z14read_text_sintR7TEXTRECRi", "read_text_sint(TEXTREC&, int&)"},
        {"_ZN12_GLOBAL__N_110write_ansiER7TEXTRECPKci",
         "(anonymous namespace)::write_ansi(TEXTREC&, char const*, int)"},
        // A part of a routine the compiler split off.
        {"_Z7INT_STRiR11SHORTSTRING.part.0", "INT_STR(int, SHORTSTRING&) [clone .part.0]"},
        // Names with C linkage, and names that only look like a type code.
        {"main", "main"},
        {"EXE_ENTRY", "EXE_ENTRY"},
        {"i", "i"},
        {"Pc", "Pc"},
        // Not a valid mangled name (or one cut short): as it is.
        {"_Z", "_Z"},
        {"_Zjunk", "_Zjunk"},
        {"_ZN8platform5Sle", "_ZN8platform5Sle"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.name), c.expected);
    }
}

TEST(RoutineName, LongNamesAreCutTo254Characters) {
    // A plain name of 300 characters.
    EXPECT_EQ(shown(std::string(300, 'N')), std::string(254, 'N'));
    // A routine in a namespace of 120 characters taking two of its types:
    // the readable name (over 380 characters) is cut, not the mangled one.
    const std::string space(120, 'q');
    const std::string mangled = "_ZN" + std::to_string(space.size()) + space + "3runENS_1AENS_1BE";
    ASSERT_LT(mangled.size(), 254u);
    const std::string readable = space + "::run(" + space + "::A, " + space + "::B)";
    ASSERT_GT(readable.size(), 254u);
    EXPECT_EQ(shown(mangled), readable.substr(0, 254));
}

}  // namespace
