// The console device on standard handles that are no console: the
// transcript written in place of the screen, the echo of a typed line in it,
// and a standard input read as text, one line per fill.
#include "console_fixture.h"

namespace console_test {
namespace {

using memory_platform::key_event;
using platform::INPUT_RECORD;

memory_platform::MemoryFile& out_file() { return memory_platform::standard_file(platform::STD_OUTPUT_HANDLE); }
memory_platform::MemoryFile& in_file() { return memory_platform::standard_file(platform::STD_INPUT_HANDLE); }

void type(std::u16string_view keys) {
    for (char16_t c : keys) {
        // Left arrow stands for itself as 'L' in these key strings.
        if (c == u'L') {
            memory_platform::queue_key(0x25, 75, 0, platform::ENHANCED_KEY);
        } else {
            memory_platform::queue_key(0x41, 0, c);
        }
    }
}

void write_out(std::u16string_view text) {
    std::copy(text.begin(), text.end(), OUTPUT.BUFFER);
    OUTPUT.BUFPOS = std::int32_t(text.size());
    CRTWRITE(OUTPUT);
}

std::u16string line_of(const TEXT& F) { return std::u16string(F.BUFPTR, std::size_t(F.BUFEND)); }

// The start-up of the text streams comes first, as in a program: it takes
// the standard handles that the plain-handle driver knows.
class RedirectedTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        SYSINITSTDIO();
    }
    static void reset() {
        memory_platform::reset();
        SYSINITSTDIO();
    }
};

// Output to a file or a pipe: what erased characters leave on a screen does
// not belong in a file, so the line goes there as it stands at Enter.
// Output to a character device: the edits as they come, erased with
// backspace, blank, backspace.
TEST_F(RedirectedTest, TypedLineEchoInTheTranscript) {
    struct Case {
        bool device;
        std::u16string keys;
        std::u16string line;
        std::u16string transcript;
    };
    const Case cases[] = {
        {false, u"12\b3L9\x1b" u"45\b6\r", u"46\r\n", u">46\r\n"},
        {false, u"\r", u"\r\n", u">\r\n"},
        {true, u"12\b3\r", u"13\r\n", u">12\b \b3\r\n"},
        {true, u"12L\x1b" u"7\r", u"7\r\n", u">12\b2\b \b\b \b7\r\n"},
    };
    for (const Case& c : cases) {
        reset();
        con().output_failing = true;
        out_file().is_char_device = c.device;
        CRT_init();
        write_out(u">");
        type(c.keys);
        CRTREAD(INPUT);
        EXPECT_EQ(line_of(INPUT), c.line);
        EXPECT_EQ(out_file().console_written, c.transcript);
        EXPECT_EQ(io_result(), 0);
    }
}

// The transcript too is written from the buffer the stream uses.
TEST_F(RedirectedTest, TranscriptTakesTheBufferInUse) {
    con().output_failing = true;
    CRT_init();
    OwnOutputBuffer own;
    write_prompt(OUTPUT, 10);
    EXPECT_EQ(out_file().console_written, u"Vvedi 10 element :>");
    EXPECT_EQ(io_result(), 0);
}

TEST_F(RedirectedTest, FailedTranscriptWriteIsError101) {
    con().output_failing = true;
    out_file().is_char_device = false;
    CRT_init();
    out_file().fail_writes_with = 112;  // the disk is full
    write_out(u"Vvedi 1 element :>");
    EXPECT_EQ(io_result(), 101);
    INOUTRES = 0;
    // The echo of a typed line fails the same way.
    type(u"5\r");
    CRTREAD(INPUT);
    EXPECT_EQ(io_result(), 101);
    INOUTRES = 0;
}

// Input from a file or a pipe: one line per fill, ended by 13 and 10 whatever
// its own line end was; a line longer than the buffer in parts, the line end
// only with the last; at the end nothing, and I/O error 100.
TEST_F(RedirectedTest, TextInputGivesOneLinePerFill) {
    struct Case {
        const char* name;
        std::u16string input;
        std::vector<std::u16string> fills;
    };
    const std::u16string a300(300, u'a');
    const Case cases[] = {
        {"line_ends", u"5\r\n-3\n12\r7\n\n", {u"5\r\n", u"-3\r\n", u"12\r\n", u"7\r\n", u"\r\n"}},
        {"last_line_without_end", u"1\n2", {u"1\r\n", u"2\r\n"}},
        {"empty", u"", {}},
        {"long_line", a300 + u"\n9\n", {a300.substr(0, 254), a300.substr(254) + u"\r\n", u"9\r\n"}},
        {"exactly_full", std::u16string(254, u'b') + u"\r\n", {std::u16string(254, u'b'), u"\r\n"}},
        {"exactly_full_last_line_without_end", std::u16string(254, u'c'), {std::u16string(254, u'c'), u"\r\n"}},
        {"replacement_character", u"\xfffd" u"5\n", {u"\xfffd" u"5\r\n"}},
        {"byte_order_mark_at_the_start", u"\xfeff" u"5\n\xfeff" u"6\n", {u"5\r\n", u"\xfeff" u"6\r\n"}},
    };
    for (const Case& c : cases) {
        reset();
        con().input_failing = true;
        con().output_failing = true;
        out_file().is_char_device = false;
        in_file().console_input = c.input;
        in_file().read_limit = 7;  // the input comes in small pieces, as from a pipe
        CRT_init();
        std::u16string echoed;
        for (const std::u16string& fill : c.fills) {
            CRTREAD(INPUT);
            EXPECT_EQ(line_of(INPUT), fill) << c.name;
            EXPECT_EQ(INPUT.BUFPOS, 0) << c.name;
            EXPECT_EQ(io_result(), 0) << c.name;
            echoed += fill;
        }
        CRTREAD(INPUT);
        EXPECT_EQ(INPUT.BUFEND, 0) << c.name;
        EXPECT_EQ(io_result(), 100) << c.name;
        INOUTRES = 0;
        // The transcript shows what was read, as typing it would.
        EXPECT_EQ(out_file().console_written, echoed) << c.name;
    }
}

// Through the reader, as the dialogue reads: a line longer than the buffer
// is read whole across the fills.
TEST_F(RedirectedTest, ReaderReadsLongLinesWhole) {
    struct Case {
        std::u16string input;
        std::int32_t value;
        std::uint16_t code;
    };
    const Case cases[] = {
        {std::u16string(254, u' ') + u"5\n", 5, 0},
        {std::u16string(600, u' ') + u"-7\n", -7, 0},
        {std::u16string(300, u'0') + u"5\n", 0, 106},
        {u"\r\n\r\n  42  \r\n", 42, 0},
        {u"\xfffd" u"5\n", 0, 106},
        {u"", 0, 100},
    };
    for (const Case& c : cases) {
        reset();
        con().input_failing = true;
        in_file().console_input = c.input;
        CRT_init();
        std::int32_t value = -1;
        read_text_sint(get_input(), value);
        EXPECT_EQ(value, c.value) << c.input.size();
        EXPECT_EQ(io_result(), c.code) << c.input.size();
        INOUTRES = 0;
    }
}

// A terminal in its own line mode has echoed each line where it was typed: on
// that device the transcript has only the program's own text; on a file it
// has the lines read too. Input no terminal's (a pipe) is echoed everywhere.
TEST_F(RedirectedTest, LinesFromATerminalInItsLineMode) {
    struct Case {
        const char* name;
        bool line_mode;
        bool output_device;
        std::u16string transcript;
    };
    const Case cases[] = {
        {"line_mode_terminal", true, true, u"a:>b:>"},
        {"line_mode_terminal_output_to_file", true, false, u"a:>12\r\nb:>-3\r\n"},
        {"pipe_to_device", false, true, u"a:>12\r\nb:>-3\r\n"},
    };
    for (const Case& c : cases) {
        reset();
        con().input_failing = true;
        con().input_in_line_mode = c.line_mode;
        con().output_failing = true;
        out_file().is_char_device = c.output_device;
        in_file().console_input = u"12\n-3\n";
        CRT_init();
        write_out(u"a:>");
        CRTREAD(INPUT);
        EXPECT_EQ(line_of(INPUT), u"12\r\n") << c.name;
        write_out(u"b:>");
        CRTREAD(INPUT);
        EXPECT_EQ(line_of(INPUT), u"-3\r\n") << c.name;
        EXPECT_EQ(out_file().console_written, c.transcript) << c.name;
    }
}

// On the screen, the lines read are echoed at the cursor as typed ones are.
TEST_F(RedirectedTest, TextInputIsEchoedOnTheScreen) {
    con().input_failing = true;
    in_file().console_input = u"12\n-3\n";
    start(20, 4, SMALL_RECT{0, 0, 19, 3});
    CLRSCR();
    write_out(u"a:>");
    CRTREAD(INPUT);
    write_out(u"b:>");
    CRTREAD(INPUT);
    EXPECT_EQ(memory_platform::row_trimmed(0), u"a:>12");
    EXPECT_EQ(memory_platform::row_trimmed(1), u"b:>-3");
    EXPECT_EQ(cursor(), std::make_pair(1u, 3u));
}

// Keys from input that is no console: each character is a key, a line end
// is one Enter, and once the input has ended the wait for a key is a read
// past its end: run-time error 100.
TEST_F(RedirectedTest, KeysFromTextInput) {
    con().input_failing = true;
    in_file().console_input = u"x\r\ny\n";
    CRT_init();
    EXPECT_TRUE(KEYPRESSED());
    EXPECT_EQ(READKEY(), u'x');
    EXPECT_EQ(READKEY(), 13);
    EXPECT_EQ(READKEY(), u'y');
    EXPECT_EQ(READKEY(), 13);
    EXPECT_FALSE(KEYPRESSED());
    try {
        READKEY();
        ADD_FAILURE() << "the key wait returned";
    } catch (const memory_platform::ProcessExit& e) {
        EXPECT_EQ(e.code, 100u);
    }
    EXPECT_EQ(con().input_waits, 0u);  // no waiting on a console that is not there
}

}  // namespace
}  // namespace console_test
