// Text streams over the memory backend's standard handles.
#include <gtest/gtest.h>

#include <string>

#include "platform/memory/memory_platform.h"
#include "textio/sysfile.h"
#include "textio/text_driver.h"

namespace {

using memory_platform::standard_file;

// Each test starts from a reset memory backend. SYSINITSTDIO has to come after that reset, since
// it sets up the standard streams according to what kind of device the handles are.
class TextStreams : public ::testing::Test {
protected:
    void SetUp() override {
        memory_platform::reset();
        reset_io_state();
        SYSINITSTDIO();
    }
    void TearDown() override { reset_io_state(); }

    static memory_platform::MemoryFile& out() { return standard_file(platform::STD_OUTPUT_HANDLE); }
    // Narrows each UTF-16 unit to one char, which keeps the text only while the tests write ASCII.
    static std::string written() {
        std::string s;
        for (char16_t c : out().console_written) s.push_back(static_cast<char>(c));
        return s;
    }
};

TEST_F(TextStreams, ModeTestsOfEveryOperation) {
    struct Case {
        const char* operation;
        // Captureless lambdas turn into plain function pointers, so operations with different
        // parameters fit one table.
        void (*run)(TEXT&);
    };
    const Case operations[] = {
        {"write_text_shortstr", [](TEXT& f) { write_text_shortstr(0, f, SHORTSTRING::of("x")); }},
        {"write_text_sint", [](TEXT& f) { write_text_sint(0, f, 1); }},
        {"write_text_widestr", [](TEXT& f) { write_text_widestr(0, f, u"x"); }},
        {"write_text_char", [](TEXT& f) { write_text_char(0, f, 'x'); }},
        {"writeln_end", [](TEXT& f) { writeln_end(f); }},
        {"FLUSH", [](TEXT& f) { FLUSH(f); }},
        {"CLOSE", [](TEXT& f) { CLOSE(f); }},
    };
    const std::int32_t modes[] = {FMOUTPUT, FMINPUT, FMCLOSED, FMINOUT, FMAPPEND, 12345};
    // Expected code per operation and mode, in the order of `modes`.
    const std::uint16_t expected[][6] = {
        {0, 105, 103, 103, 103, 103},  // write items
        {0, 105, 103, 103, 103, 103},
        {0, 105, 103, 103, 103, 103},
        {0, 105, 103, 105, 105, 105},  // write_text_char tells closed from the rest
        {0, 105, 103, 103, 103, 103},  // writeln_end
        {0, 105, 103, 103, 103, 103},  // FLUSH
        {0, 0, 103, 103, 0, 103},      // CLOSE
    };
    for (std::size_t op = 0; op < std::size(operations); ++op) {
        for (std::size_t m = 0; m < std::size(modes); ++m) {
            TEXT f;
            // The record is built anew for each pair of operation and mode, since CLOSE and the
            // writes change it. The close function is replaced by one that succeeds, so the code
            // seen comes from the test of the mode.
            OPENSTDIO(f, FMOUTPUT, 4242);  // not a standard handle: CLOSE calls the driver
            f.MODE = modes[m];
            f.CLOSEFUNC = [](TEXT&) -> std::int16_t { return 0; };
            INOUTRES = 0;
            operations[op].run(f);
            EXPECT_EQ(INOUTRES, expected[op][m]) << operations[op].operation << " in mode " << modes[m];
        }
    }
}

TEST_F(TextStreams, LongStatementReachesTheDeviceInBufferFulls) {
    // 600 characters are two buffers of 256 and a rest of 88. The full ones go out during the
    // write; the rest waits for the end of the statement, which flushes a console stream.
    std::u16string text(600, u'a');
    write_text_widestr(0, STDOUT, text);
    EXPECT_EQ(out().writes, (std::vector<std::size_t>{256, 256}));
    write_end(STDOUT);
    EXPECT_EQ(out().writes, (std::vector<std::size_t>{256, 256, 88}));
    EXPECT_EQ(out().console_written.size(), 600u);
}

TEST_F(TextStreams, StreamOnAFileIsWrittenOnlyWhenFullOrFlushed) {
    // The device kind decides at set-up whether a stream gets a FLUSHFUNC, so the streams are set
    // up again after the change. Without one, write_end leaves the last 88 characters in the
    // buffer until FLUSH.
    out().is_char_device = false;
    SYSINITSTDIO();
    ASSERT_EQ(STDOUT.FLUSHFUNC, nullptr);
    write_text_widestr(0, STDOUT, std::u16string(600, u'a'));
    write_end(STDOUT);
    EXPECT_EQ(out().writes, (std::vector<std::size_t>{256, 256}));
    FLUSH(STDOUT);
    EXPECT_EQ(out().writes, (std::vector<std::size_t>{256, 256, 88}));
}

TEST_F(TextStreams, ExactlyAFullBufferWaitsForTheNextCharacter) {
    // A buffer is sent only when another character needs room: 256 fill it and stay, and the 257th
    // sends them and lands at index 0.
    write_text_widestr(0, STDOUT, std::u16string(256, u'b'));
    EXPECT_TRUE(out().writes.empty());
    EXPECT_EQ(STDOUT.BUFPOS, 256);
    write_text_char(0, STDOUT, 'c');
    EXPECT_EQ(out().writes, (std::vector<std::size_t>{256}));
    EXPECT_EQ(STDOUT.BUFPOS, 1);
    EXPECT_EQ(STDOUT.BUFFER[0], u'c');
}

TEST_F(TextStreams, WritesFormatValuesAndFieldWidths) {
    struct Case {
        void (*write)(TEXT&);
        const char* text;
    };
    // The width is a minimum: 42 in a width of 5 gets three blanks, and in a width of 1 it is not
    // cut. With the flag set an array ends at its first zero, so the padding for a width of 4
    // counts two characters, not five.
    const Case cases[] = {
        {[](TEXT& f) { write_text_sint(5, f, 42); }, "   42"},
        {[](TEXT& f) { write_text_sint(1, f, 42); }, "42"},
        {[](TEXT& f) { write_text_sint(0, f, 42); }, "42"},
        {[](TEXT& f) { write_text_sint(0, f, 0); }, "0"},
        {[](TEXT& f) { write_text_sint(0, f, INT32_MIN); }, "-2147483648"},
        {[](TEXT& f) { write_text_sint(0, f, -7); }, "-7"},
        {[](TEXT& f) { write_text_uint(0, f, 4294967295u); }, "4294967295"},
        {[](TEXT& f) { write_text_char(3, f, 'x'); }, "  x"},
        {[](TEXT& f) { write_text_shortstr(4, f, SHORTSTRING::of("ab")); }, "  ab"},
        {[](TEXT& f) { write_text_pchar_as_array(0, f, "ab\0cd", 5, true); }, "ab"},
        {[](TEXT& f) { write_text_pchar_as_array(4, f, "ab\0cd", 5, true); }, "  ab"},
        {[](TEXT& f) { writeln_end(f); }, "\r\n"},
    };
    for (const Case& c : cases) {
        out().console_written.clear();
        c.write(STDOUT);
        // Text this short stays in the buffer until the statement ends, so without this call there
        // would be nothing to compare.
        write_end(STDOUT);
        EXPECT_EQ(written(), c.text);
    }
    // The whole array is written when the flag is not set, zero included.
    out().console_written.clear();
    write_text_pchar_as_array(0, STDOUT, "ab\0cd", 5, false);
    write_end(STDOUT);
    // The length is given because a string built from the literal alone would stop at the zero.
    EXPECT_EQ(written(), std::string("ab\0cd", 5));
}

TEST_F(TextStreams, NumberTextHelpers) {
    SHORTSTRING s;
    INT_STR(INT32_MIN, s);
    EXPECT_EQ(s.view(), "-2147483648");
    // The type picks the unsigned conversion; the same 32 bits read as signed would give -1.
    INT_STR(std::uint32_t{4294967295u}, s);
    EXPECT_EQ(s.view(), "4294967295");
    shortstr_sint(-5, 4, s);
    EXPECT_EQ(s.view(), "  -5");
    // 4779 is 12AB in hexadecimal: eight places are filled up with zeros, and two places keep the
    // low digits, AB.
    EXPECT_EQ(HEXSTR(4779, 8).view(), "000012AB");
    EXPECT_EQ(HEXSTR(static_cast<std::uint32_t>(-1), 8).view(), "FFFFFFFF");
    EXPECT_EQ(HEXSTR(4779, 2).view(), "AB");
}

TEST_F(TextStreams, OsErrorsBecomeIoResults) {
    // 19 and 31 both move up by 131, to 150 and 162, while 18 just below them stays as it is and
    // 32 just above becomes 5. INOUTRES has 16 bits, so 70000 leaves 4464.
    const std::pair<std::int32_t, std::uint16_t> cases[] = {
        {19, 150}, {31, 162}, {32, 5}, {145, 5}, {183, 5}, {18, 18}, {109, 109}, {2, 2}, {70000, 70000 & 0xFFFF},
    };
    for (auto [os_error, code] : cases) {
        ERRNO = os_error;
        INOUTRES = 0;
        ERRNO2INOUTRES();
        EXPECT_EQ(INOUTRES, code) << os_error;
        EXPECT_EQ(ERRNO, 0);
    }
}

TEST_F(TextStreams, PendingCodeFreezesItemsButNotTheStatementEnd) {
    write_text_shortstr(0, STDOUT, SHORTSTRING::of("before"));
    // From here the items and the line end add nothing, so BUFPOS stays at the 6 characters of
    // "before". The statement's end still sends those and leaves the 7 for the program to fetch.
    INOUTRES = 7;
    write_text_shortstr(0, STDOUT, SHORTSTRING::of("after"));
    write_text_sint(0, STDOUT, 5);
    write_text_char(0, STDOUT, 'z');
    writeln_end(STDOUT);
    EXPECT_EQ(STDOUT.BUFPOS, 6);
    write_end(STDOUT);
    EXPECT_EQ(written(), "before");
    EXPECT_EQ(INOUTRES, 7);
}

TEST_F(TextStreams, CloseOfAStandardStreamKeepsTheHandleOpen) {
    // The text is still in the buffer when CLOSE is called, so CLOSE has to send it before it
    // marks the record closed.
    write_text_shortstr(0, STDOUT, SHORTSTRING::of("bye"));
    CLOSE(STDOUT);
    EXPECT_EQ(written(), "bye");
    EXPECT_FALSE(out().closed);
    EXPECT_EQ(STDOUT.MODE, FMCLOSED);
}

TEST_F(TextStreams, OpenOfAnUnassignedRecordFails) {
    TEXT f;
    OPENSTDIO(f, FMOUTPUT, STDOUTPUTHANDLE);
    // No valid mode, as in a record that ASSIGN has not set up. The copy taken next shows that the
    // refused open changes nothing in the record.
    f.MODE = 4711;
    TEXT before = f;
    OPENTEXT(f, FMOUTPUT);
    EXPECT_EQ(INOUTRES, 102);
    EXPECT_EQ(std::memcmp(&before, &f, sizeof f), 0);
}

TEST_F(TextStreams, FailedDeviceWriteLeavesCode101AndDropsTheText) {
    out().fail_writes_with = 29;  // a write fault
    write_text_shortstr(0, STDOUT, SHORTSTRING::of("lost"));
    write_end(STDOUT);
    EXPECT_EQ(INOUTRES, 101);
    // The buffer is emptied although the write failed, so the lost text is not sent again with the
    // next statement.
    EXPECT_EQ(STDOUT.BUFPOS, 0);
    EXPECT_TRUE(out().console_written.empty());
}

TEST_F(TextStreams, AssignResetsTheRecord) {
    TEXT f;
    OPENSTDIO(f, FMOUTPUT, STDOUTPUTHANDLE);
    // A leftover position from earlier use, which ASSIGN must set back to 0.
    f.BUFPOS = 9;
    ASSIGN(f, u"name", FE8BIT);
    EXPECT_EQ(f.MODE, FMCLOSED);
    EXPECT_EQ(f.HANDLE, UNUSEDHANDLE);
    EXPECT_EQ(f.BUFPOS, 0);
    EXPECT_EQ(f.BUFSIZE, 256);
    EXPECT_EQ(f.BUFPTR, f.BUFFER);
    // Three characters are compared so that the zero that ends the text is checked as well.
    EXPECT_EQ(std::u16string_view(f.LINEEND, 3), std::u16string_view(u"\r\n\0", 3));
    EXPECT_EQ(std::u16string_view(f.NAME), u"name");
    EXPECT_EQ(f.ENCODING, FE8BIT);
}

TEST_F(TextStreams, FileStreamRoundTripThroughItsName) {
    std::string path = ::testing::TempDir() + "massiv_textio_roundtrip.txt";
    TEXT f;
    ASSIGN(f, path.c_str());
    REWRITE(f);
    ASSERT_EQ(INOUTRES, 0);
    write_text_sint(0, f, -12);
    writeln_end(f);
    // A file stream is not flushed at the end of a statement, so it is CLOSE that brings the
    // number into the file before RESET reads it back.
    CLOSE(f);
    ASSERT_EQ(INOUTRES, 0);
    RESET(f);
    ASSERT_EQ(INOUTRES, 0);
    std::int32_t value = 0;
    read_text_sint(f, value);
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(value, -12);
    CLOSE(f);
    std::remove(path.c_str());
}

TEST_F(TextStreams, FailedReadLeavesTheOsCodeAndBrokenPipeIsTheEnd) {
    auto& in = standard_file(platform::STD_INPUT_HANDLE);
    std::int32_t value = 99;
    // 30 is turned into 161 by the same shift of 131, and the failed fill leaves the buffer empty.
    in.fail_reads_with = 30;
    read_text_sint(INPUT, value);
    EXPECT_EQ(INOUTRES, 161);
    EXPECT_EQ(INPUT.BUFEND, 0);
    // With the 161 still pending the second read would do nothing and prove nothing about the
    // broken pipe.
    INOUTRES = 0;
    in.fail_reads_with = platform::ERROR_BROKEN_PIPE;
    read_text_sint(INPUT, value);
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(value, 0);
}

}  // namespace
