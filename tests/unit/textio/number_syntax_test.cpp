// The conversion's error positions and sizes, and the 16-bit conversion
// against an independent model of the syntax.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fuzz/number_syntax_model.h"
#include "platform/platform.h"
#include "textio/numconv.h"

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

struct Outcome {
    std::int32_t value;
    std::int32_t code;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "value " << o.value << " code " << o.code;
}

Outcome widestr(std::int32_t destsize, std::u16string_view text) {
    std::int32_t code = -1;
    std::int32_t value = val_sint_widestr(destsize, text, code);
    return {value, code};
}

std::u16string wide(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// Decimal tokens have one more digit than can never overflow, hexadecimal,
// octal and binary ones as many as fill 32 bits: both sides of each length,
// with and without sign and leading zeros, each size.
TEST(NumberSyntax, WideTokensAtTheLimitsOfEveryBaseAgreeWithTheModel) {
    const char* const cases[] = {
        "999999999", "1000000000", "2147483647", "2147483648", "-2147483648", "-2147483649",
        "4294967295", "4294967296", "4294967299", "00000000002147483647", "-0002147483648",
        "99999999999", "$FFFFFFF", "$FFFFFFFF", "$100000000", "$0FFFFFFFF", "-$FFFFFFFF",
        "0x7fffffff", "0X80000000", "0xFFFFFFFF0", "&7777777777", "&37777777777",
        "&40000000000", "%11111111111111111111111111111111", "%100000000000000000000000000000000",
        "%0000000000000000000000000000000011", "$FF", "$FFFF", "-$1", "$7F", "$80", "65535",
        "12a", "1 2", "+-1", "$G", "0x", "00x1", " \t-7", "\t", "-", "+0", "0", "000",
        "123456789x", "1234567890x", "$1234567G", "$12345678G",
        // Ten digits or fewer, with a minus or none, are read without a
        // branch on the length: the edges of that path.
        "-0", "0000000001", "-0000000001", "9999999999", "-9999999999", "1", "-", "--1", "-x", "7-",
        "12/", "12:", "-2147483647", "214748364x",
    };
    for (const char* text : cases) {
        for (std::int32_t size : {4, 2, 1}) {
            const number_syntax_model::Outcome m = number_syntax_model::convert(size, wide(text));
            EXPECT_EQ(widestr(size, wide(text)), (Outcome{m.value, m.code})) << text << " size " << size;
        }
    }
}

// Characters beyond ASCII go through the code page conversion: the result is
// that of the converted token, whatever the code page makes of them.
TEST(NumberSyntax, WideTokensBeyondAsciiGiveTheConvertedTokensResult) {
    const std::u16string cases[] = {
        u"\uFF11\uFF12", u"12\u00E9", u"\u00A012", u"0\uFF58" u"1", u"12\u4E2D", u"-\u00B2",
        u"\u00E9", u"$\uFF26F", u"1\uFF10", u"\U0001F600", std::u16string{0xD800}, u"5\uFEFF",
    };
    for (const std::u16string& text : cases) {
        char bytes[255 * 4];
        int n = platform::WideCharToMultiByte(platform::CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                              bytes, sizeof bytes, nullptr, nullptr);
        SHORTSTRING converted = SHORTSTRING::of(std::string_view(bytes, n > 0 ? n : 0));
        std::int32_t code = -1;
        std::int32_t value = val_sint_shortstr(4, converted, code);
        EXPECT_EQ(widestr(4, text), (Outcome{value, code})) << "case " << &text - cases;
    }
}

// Random tokens from the characters that matter to the syntax, of every
// length up to the limit: value and error position as the model gives them.
TEST(NumberSyntax, RandomAsciiTokensAgreeWithTheModel) {
    const std::string alphabet = "0000111999789aAfFgxX$%&+- \t.";
    std::mt19937 random(20240601);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (int n = static_cast<int>(random() % 40); n > 0; --n) text += alphabet[random() % alphabet.size()];
        if (i % 4 == 0) text = std::to_string(static_cast<std::int64_t>(random()) - 0x80000000ll);
        const std::int32_t size = i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 4;
        const number_syntax_model::Outcome m = number_syntax_model::convert(size, wide(text));
        ASSERT_EQ(widestr(size, wide(text)), (Outcome{m.value, m.code})) << '"' << text << "\" size " << size;
    }
}

}  // namespace
