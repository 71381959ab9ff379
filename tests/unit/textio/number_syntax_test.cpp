// The conversion's error positions and sizes.
#include <gtest/gtest.h>

#include <string>

#include "textio/text.h"

namespace {

TEST(NumberSyntax, ErrorPositionIsWhereConversionStopped) {
    struct Case {
        const char* text;
        std::int32_t code;
    };
    const Case cases[] = {
        {"12abc", 3}, {"", 1}, {"-", 2}, {"$", 2}, {"0x", 3}, {"  ", 3}, {"00x1", 3}, {"42", 0},
        {"2147483648", 10}, {"$100000000", 10},
    };
    for (const Case& c : cases) {
        std::int32_t code = -1;
        val_sint_shortstr(4, SHORTSTRING::of(c.text), code);
        EXPECT_EQ(code, c.code) << c.text;
    }
}

TEST(NumberSyntax, SmallerDestinationsKeepTheLowBitsOfPatterns) {
    std::int32_t code = 0;
    EXPECT_EQ(val_sint_shortstr(1, SHORTSTRING::of("$FF"), code), -1);
    EXPECT_EQ(val_sint_shortstr(2, SHORTSTRING::of("$FFFF"), code), -1);
    EXPECT_EQ(val_sint_shortstr(2, SHORTSTRING::of("65535"), code), 65535);  // decimal is not cut
    EXPECT_EQ(val_sint_shortstr(2, SHORTSTRING::of("-$1"), code), -1);
}

TEST(NumberSyntax, OverlongStringFails) {
    std::int32_t code = 0;
    EXPECT_EQ(val_sint_widestr(4, std::u16string(256, u'1'), code), 0);
    EXPECT_EQ(code, 256);
}

}  // namespace
