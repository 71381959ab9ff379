// A standard input that is no console (a file, a pipe): read as text through
// the plain-handle read, with a read-ahead of the device's own, since a line
// handed to the stream must end where the input's line ends. Lines are
// echoed as the line editor echoes what is typed, so the screen or the
// transcript shows the answers the program read; a terminal in its own line
// mode has shown them already.
#include "console/crt_device.h"
#include "textio/sysfile.h"

namespace {

// The read-ahead and where the input stands in it.
struct TextInput {
    WIDECHAR ahead[TEXTRECBUFSIZE];
    int pos = 0;
    int end = 0;
    bool ended = false;
    // A carriage return ended the last line or key: a line feed right after
    // it belongs to the same line end.
    bool after_carriage_return = false;
    // The last fill handed over part of a line, without its end.
    bool inside_line = false;
    // Nothing taken yet: a byte order mark (as editors on Windows write at
    // the start of a UTF-8 file) is no part of the text.
    bool at_start = true;
};
TextInput input;

bool next_char(WIDECHAR& c) {
    for (;;) {
        if (input.pos == input.end) {
            if (input.ended) return false;
            const THANDLE in = platform::GetStdHandle(platform::STD_INPUT_HANDLE);
            const std::int32_t n = DO_READ_TEXT(in, input.ahead, TEXTRECBUFSIZE, FEDEFAULT);
            input.pos = 0;
            input.end = n > 0 ? n : 0;
            // A failed read leaves its code in INOUTRES and ends the input.
            if (input.end == 0) {
                input.ended = true;
                return false;
            }
        }
        c = input.ahead[input.pos++];
        const bool skip = (input.after_carriage_return && c == 10) || (input.at_start && c == 0xFEFF);
        input.at_start = false;
        input.after_carriage_return = c == 13;
        if (!skip) return true;
    }
}

void echo(std::u16string_view text) {
    if (device.lines_echoed_by_input) return;
    if (!device.console_screen) {
        transcript_write(text);
        return;
    }
    GETSCREENCURSOR(CURRX, CURRY);
    for (WIDECHAR c : text) WRITECHAR(c);
    SETSCREENCURSOR(CURRX, CURRY);
}

}  // namespace

void start_text_input() { input = {}; }

void read_text_line(TEXT& F) {
    F.BUFPOS = 0;
    F.BUFEND = 0;
    // Room for the line end stays, as in a typed line.
    const std::int32_t room = F.BUFSIZE - 2;
    bool line_ends = false;
    WIDECHAR c = 0;
    while (F.BUFEND < room) {
        if (!next_char(c)) {
            if (F.BUFEND == 0 && !input.inside_line) {
                if (INOUTRES == 0) INOUTRES = 100;  // a read past the end of the input
                return;
            }
            line_ends = true;  // the last line, without a line end of its own
            break;
        }
        if (c == 10 || c == 13) {
            line_ends = true;
            break;
        }
        F.BUFPTR[F.BUFEND++] = c;
    }
    echo({F.BUFPTR, std::size_t(F.BUFEND)});
    input.inside_line = !line_ends;
    if (!line_ends) return;
    F.BUFPTR[F.BUFEND] = 13;
    F.BUFPTR[F.BUFEND + 1] = 10;
    F.BUFEND += 2;
    echo(u"\r\n");
}

bool next_text_key(WIDECHAR& key) {
    WIDECHAR c = 0;
    if (!next_char(c)) return false;
    key = c == 10 ? 13 : c;
    return true;
}
