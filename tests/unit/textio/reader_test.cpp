// read_text_sint and readln_end over a stream whose driver hands out chosen
// fills, one per call.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

#include "textio/text_driver.h"

namespace {

// The input still to come, one string for each call of the driver. An empty queue stands for the
// end of the input.
std::deque<std::u16string> fills;
int fill_calls = 0;
int flush_calls = 0;

// Stands in for a stream's read driver: it empties the buffer, then copies the next string in.
// With no string left BUFEND stays 0, which the readers take for the end of input, and the return
// value is still 0, no error.
std::int16_t scripted_fill(TEXT& F) {
    ++fill_calls;
    F.BUFPOS = 0;
    F.BUFEND = 0;
    if (fills.empty()) return 0;
    std::u16string next = fills.front();
    fills.pop_front();
    // What exceeds the buffer is dropped, not kept for the next call, so a script has to split
    // long input into fills itself.
    if (next.size() > static_cast<std::size_t>(F.BUFSIZE)) next.resize(F.BUFSIZE);
    next.copy(F.BUFPTR, next.size());
    F.BUFEND = static_cast<std::int32_t>(next.size());
    return 0;
}

std::int16_t counted_flush(TEXT&) {
    ++flush_calls;
    return 0;
}

class Reader : public ::testing::Test {
protected:
    TEXT f;
    void SetUp() override {
        reset_io_state();
        fills.clear();
        fill_calls = 0;
        flush_calls = 0;
        // ASSIGN comes first because it resets the record and leaves it closed; the mode and the
        // two driver functions set after it make the record readable without opening anything.
        ASSIGN(f, u"", FEDEFAULT);
        f.MODE = FMINPUT;
        f.INOUTFUNC = scripted_fill;
        f.FLUSHFUNC = counted_flush;
    }
    void TearDown() override { reset_io_state(); }

    // One read and the line skip, as the dialogue does them for a number.
    struct Result {
        std::int32_t value;
        std::uint16_t code;
    };
    Result read_line() {
        // No case expects -1, so a read that leaves the variable alone shows up.
        std::int32_t value = -1;
        read_text_sint(f, value);
        // The code is taken before the line skip, so it is the read's own. After a failure the
        // skip is left out: with a code pending it would consume nothing.
        std::uint16_t code = INOUTRES;
        if (code == 0) readln_end(f);
        return {value, code};
    }
};

TEST_F(Reader, TypedLines) {
    struct Case {
        std::u16string line;
        std::int32_t value;
        std::uint16_t code;
    };
    // Patterns fill 32 bits and a minus negates them: $FFFFFFFF is -1, and -$FFFFFFFF is 0 -
    // 4294967295, which wraps to 1. Decimal numbers get no such room: 4294967299 would wrap to 3
    // and has to fail. In 00x1 the second character is no x, so there is no prefix and the x is a
    // bad digit. A failed read stores 0 together with code 106.
    const Case cases[] = {
        {u"  -7\r\n", -7, 0},
        {u"\t\x01 42\r\n", 42, 0},
        {u"12 34\r\n", 12, 0},
        {u"12abc\r\n", 0, 106},
        {u"1.5\r\n", 0, 106},
        {u"1e3\r\n", 0, 106},
        {u"1,5\r\n", 0, 106},
        {u"+5\r\n", 5, 0},
        {u"--5\r\n", 0, 106},
        {u"+-5\r\n", 0, 106},
        {u"-\r\n", 0, 106},
        {u"+\r\n", 0, 106},
        {u"$\r\n", 0, 106},
        {u"%\r\n", 0, 106},
        {u"&\r\n", 0, 106},
        {u"0x\r\n", 0, 106},
        {u"-$\r\n", 0, 106},
        {u"007\r\n", 7, 0},
        {u"0\r\n", 0, 0},
        {u"-0\r\n", 0, 0},
        {u"0x007\r\n", 7, 0},
        {u"00x1\r\n", 0, 106},
        {u"$7FFF\r\n", 32767, 0},
        {u"0x7fff\r\n", 32767, 0},
        {u"0X7FFF\r\n", 32767, 0},
        {u"$ff\r\n", 255, 0},
        {u"%1111\r\n", 15, 0},
        {u"&17\r\n", 15, 0},
        {u"-$8000\r\n", -32768, 0},
        {u"$-1F\r\n", 0, 106},
        {u"-$1F\r\n", -31, 0},
        {u"$G\r\n", 0, 106},
        {u"&8\r\n", 0, 106},
        {u"%2\r\n", 0, 106},
        {u"2147483647\r\n", 2147483647, 0},
        {u"2147483648\r\n", 0, 106},
        {u"-2147483648\r\n", INT32_MIN, 0},
        {u"-2147483649\r\n", 0, 106},
        {u"4294967299\r\n", 0, 106},
        {u"$FFFFFFFF\r\n", -1, 0},
        {u"-$FFFFFFFF\r\n", 1, 0},
        {u"$100000000\r\n", 0, 106},
        {u"$FFFF\r\n", 65535, 0},
        {u"\x0436\x0437\r\n", 0, 106},  // Cyrillic letters are no digits
        {u"\xFF11\r\n", 0, 106},        // a full-width one is no digit either
    };
    for (const Case& c : cases) {
        // A fresh record and a cleared INOUTRES for each line: after a refused line the pending
        // 106 would stop the next read, and the rest of that line would still be in the buffer.
        SetUp();
        fills = {c.line};
        Result r = read_line();
        EXPECT_EQ(r.value, c.value) << std::string(c.line.begin(), c.line.end());
        EXPECT_EQ(r.code, c.code) << std::string(c.line.begin(), c.line.end());
    }
}

TEST_F(Reader, BlankLinesAreSkippedAcrossFills) {
    // The read passes over line ends like blanks, so the first two fills give no number and no
    // code. The skip after 42 must stop at that line's end, or the 9 would be lost.
    fills = {u"\r\n", u"   \r\n", u"  42\r\n", u"9\r\n"};
    Result r = read_line();
    EXPECT_EQ(r.value, 42);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(f.BUFPOS, f.BUFEND);  // the line end is consumed
    EXPECT_EQ(read_line().value, 9);
}

TEST_F(Reader, LineFeedInsideOneFillSeparatesTwoLines) {
    fills = {u"12\n34\r\n"};
    // A line feed alone ends the line: the skip stops right behind it and leaves 34 in the buffer
    // for the second read.
    EXPECT_EQ(read_line().value, 12);
    EXPECT_EQ(fill_calls, 1);
    EXPECT_EQ(read_line().value, 34);
    EXPECT_EQ(fill_calls, 1);  // taken from the same fill
}

TEST_F(Reader, CarriageReturnEndingAFillIsJoinedToTheNextLineFeed) {
    // The pair is split, with the carriage return last in one fill and the line feed first in the
    // next. The second read must still find 7.
    fills = {u"5\r", u"\n7\r\n"};
    EXPECT_EQ(read_line().value, 5);
    EXPECT_EQ(read_line().value, 7);
}

TEST_F(Reader, CtrlZEndsTheInputAndIsNeverConsumed) {
    // The literal is in two pieces because a hexadecimal escape would otherwise take the 5 as one
    // more digit. Neither the read nor the line skip moves past character 26, so BUFPOS stays 0
    // and the 5 is not reached.
    fills = {u"\x1a" u"5\r\n"};
    Result r = read_line();
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(f.BUFPOS, 0);
    EXPECT_EQ(f.BUFPTR[0], 26);
}

TEST_F(Reader, EndOfInputBeforeATokenGivesZeroWithoutCode) {
    Result r = read_line();
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_GE(flush_calls, 1);  // the line skip gives the flush its turn at the end
}

TEST_F(Reader, LongRunIsCutAtTheTokenLimit) {
    // The first fill takes up the whole buffer of 256. The read takes 255 characters and stops at
    // the last one, and the skip then passes that one and the second fill.
    fills = {std::u16string(256, u'1'), std::u16string(44, u'1') + u"\r\n"};
    std::int32_t value = 0;
    read_text_sint(f, value);
    EXPECT_EQ(INOUTRES, 106);
    EXPECT_EQ(f.BUFPOS, 255);  // the rest stays in the buffer
    // The code is cleared because the line skip would do nothing while it is pending.
    INOUTRES = 0;
    readln_end(f);
    EXPECT_EQ(f.BUFPOS, f.BUFEND);
    EXPECT_EQ(fill_calls, 2);
}

// Whatever its first 255 characters are, a longer run is refused: it would
// otherwise read as the value of its beginning. 255 characters are a token.
TEST_F(Reader, RunLongerThanATokenIsRefused) {
    struct Case {
        std::u16string line;
        std::int32_t value;
        std::uint16_t code;
    };
    // The limit is on the run of characters, sign and leading zeros included: 254 zeros and a 7
    // make 255 and read as 7, one zero more makes 256 and fails. A blank after 255 zeros ends the
    // run in time, so that line gives 0.
    const Case cases[] = {
        {std::u16string(300, u'0') + u"5\r\n", 0, 106},
        {std::u16string(255, u'0') + u"7\r\n", 0, 106},
        {std::u16string(254, u'0') + u"7\r\n", 7, 0},
        {std::u16string(255, u'0') + u" 7\r\n", 0, 0},
        {u"-" + std::u16string(253, u'0') + u"9\r\n", -9, 0},
    };
    for (const Case& c : cases) {
        // The line comes in fills of 100, as a stream's refills bring it.
        fills.clear();
        for (std::size_t at = 0; at < c.line.size(); at += 100) fills.push_back(c.line.substr(at, 100));
        // Equal positions mean an empty buffer, so the next read asks the driver and does not meet
        // what a refused line left behind.
        f.BUFPOS = f.BUFEND = 0;
        INOUTRES = 0;
        Result r = read_line();
        EXPECT_EQ(r.value, c.value) << c.line.size();
        EXPECT_EQ(r.code, c.code) << c.line.size();
    }
}

TEST_F(Reader, ModeErrors) {
    // A stream open for output gives 104; closed, FMINOUT and unknown modes all give 103.
    const std::pair<std::int32_t, std::uint16_t> cases[] = {
        {FMOUTPUT, 104}, {FMAPPEND, 104}, {FMCLOSED, 103}, {FMINOUT, 103}, {777, 103},
    };
    for (auto [mode, code] : cases) {
        for (bool line_skip : {false, true}) {
            INOUTRES = 0;
            f.MODE = mode;
            std::int32_t value = 5;
            if (line_skip) {
                readln_end(f);
            } else {
                read_text_sint(f, value);
                EXPECT_EQ(value, 0);
            }
            EXPECT_EQ(INOUTRES, code) << mode;
        }
    }
    // The mode is tested before the driver is called, so a wrong mode takes no input.
    EXPECT_EQ(fill_calls, 0);
}

TEST_F(Reader, PendingCodeConsumesNothing) {
    fills = {u"5\r\n"};
    // With a code already pending the read still sets its variable to 0, but neither call fetches
    // a fill or replaces the 3.
    INOUTRES = 3;
    std::int32_t value = 8;
    read_text_sint(f, value);
    readln_end(f);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(fill_calls, 0);
    EXPECT_EQ(INOUTRES, 3);
}

}  // namespace
