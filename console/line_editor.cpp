// CRTREAD, the line editor that fills INPUT: one typed line per call, echoed
// at the console cursor, with overwrite, Left/Right/Home/End, Backspace and
// Esc. The line is handed over followed by carriage return and line feed.
// A standard input that is no console is read as text instead.
#include <vector>

#include "console/crt_device.h"

namespace {

// How the typed line is shown. On the screen every edit shows at once; a
// transcript on a character device (a terminal without cursor addressing)
// takes the edits as they come, with backspace, blank, backspace to erase; a
// transcript on a file or a pipe takes the line as it stands at Enter, so
// that what was erased leaves no trace there.
enum class Echo { screen, device, at_enter };

// On the screen: the cell where the echo of each line position starts,
// its row counted with the rows scrolled since start-up, so that Left,
// Home, Backspace and Esc find the cells of a line that wrapped onto the
// next rows, and after the window scrolled.
struct EchoCell {
    std::uint32_t x;
    std::uint32_t row;
};

// The line being edited. Its characters, the edit position and its length
// are the stream's (BUFPTR, BUFPOS, BUFEND), where the reader takes them
// from; its echo is at the output position CURRX, CURRY.
struct EditedLine {
    TEXT& F;
    Echo echo;
    std::vector<EchoCell> cells;  // one per buffer position, and one past the last
};

Echo echo_for_output() {
    if (device.console_screen) return Echo::screen;
    return device.output_is_device ? Echo::device : Echo::at_enter;
}

EchoCell here() { return {CURRX, CURRY + device.scrolled_rows}; }

void go_to(EchoCell c) {
    if (c.row < device.scrolled_rows + WINDMINY) {
        // Scrolled out of the window: its top left is as near as it gets.
        CURRX = WINDMINX;
        CURRY = WINDMINY;
        return;
    }
    CURRX = c.x;
    CURRY = c.row - device.scrolled_rows;
}

void write_device(const EditedLine& line, std::u16string_view s) {
    if (line.echo == Echo::device) transcript_write(s);
}

// Shows the character at line position i and notes where the next one goes.
void show_char(EditedLine& line, int i, WIDECHAR c) {
    if (line.echo == Echo::screen) {
        line.cells[i] = here();
        WRITECHAR(c);
        line.cells[i + 1] = here();
    }
    write_device(line, {&c, 1});
}

// Takes the echo back to line position i.
void show_back_to(const EditedLine& line, int i) {
    if (line.echo == Echo::screen) go_to(line.cells[i]);
    for (int n = line.F.BUFPOS; n > i; --n) write_device(line, u"\b");
}

// Removes the last character, on screen too; only with the edit position at
// the end of the line.
void BACKSPACE(EditedLine& line) {
    TEXT& F = line.F;
    if (F.BUFPOS > 0 && F.BUFPOS == F.BUFEND) {
        const int last = F.BUFPOS - 1;
        if (line.echo == Echo::screen) {
            go_to(line.cells[last]);
            WRITESTR(u" ");  // one cell, without wrapping or scrolling
            go_to(line.cells[last]);
        }
        write_device(line, u"\b \b");
        --F.BUFPOS;
        --F.BUFEND;
    }
}

// Stores a character at the edit position, overwriting; the line keeps room
// for its line end, and a full line takes nothing more, without a sound.
void store_char(EditedLine& line, WIDECHAR c) {
    TEXT& F = line.F;
    if (F.BUFPOS < F.BUFSIZE - 2) {
        F.BUFPTR[F.BUFPOS] = c;
        show_char(line, F.BUFPOS, c);
        ++F.BUFPOS;
    }
}

void end_line(EditedLine& line) {
    TEXT& F = line.F;
    if (line.echo == Echo::screen) {
        // The line end follows the line's last row, also when the cursor
        // stands on a row above it.
        if (F.BUFEND > 0 && line.cells[F.BUFEND - 1].row > here().row) go_to(line.cells[F.BUFEND - 1]);
        WRITECHAR(13);
        WRITECHAR(10);
    } else if (line.echo == Echo::at_enter) {
        transcript_write({F.BUFPTR, std::size_t(F.BUFEND)});
    }
    write_device(line, u"\r\n");
    if (line.echo == Echo::at_enter) transcript_write(u"\r\n");
    F.BUFPTR[F.BUFEND] = 13;
    F.BUFPTR[F.BUFEND + 1] = 10;
    F.BUFEND += 2;
}

void cursor_left(EditedLine& line) {
    if (line.F.BUFPOS > 0) {
        show_back_to(line, line.F.BUFPOS - 1);
        --line.F.BUFPOS;
    }
}

void cursor_right(EditedLine& line) {
    TEXT& F = line.F;
    if (F.BUFPOS < F.BUFEND) {
        show_char(line, F.BUFPOS, F.BUFPTR[F.BUFPOS]);
        ++F.BUFPOS;
    }
}

void erase_line(EditedLine& line) {
    while (line.F.BUFPOS < line.F.BUFEND) cursor_right(line);
    while (line.F.BUFEND > 0) BACKSPACE(line);
}

// Acts on an extended key; true when it ends the line.
bool extended_key(EditedLine& line, WIDECHAR code) {
    switch (code) {
    case 28:  // keypad Enter
        end_line(line);
        return true;
    case 71:  // Home
        while (line.F.BUFPOS > 0) cursor_left(line);
        return false;
    case 75:  // Left
        cursor_left(line);
        return false;
    case 77:  // Right
        cursor_right(line);
        return false;
    case 79:  // End
        while (line.F.BUFPOS < line.F.BUFEND) cursor_right(line);
        return false;
    case 53:  // keypad slash
        store_char(line, u'/');
        return false;
    default:
        return false;
    }
}

// Acts on a character key; true when it ends the line.
bool character_key(EditedLine& line, WIDECHAR c) {
    switch (c) {
    case 13:  // Enter
        end_line(line);
        return true;
    case 8:   // Backspace
    case 19:  // Ctrl+S
        BACKSPACE(line);
        return false;
    case 27:  // Esc
    case 25:  // Ctrl+Y
        erase_line(line);
        return false;
    case 26:  // Ctrl+Z: end of input only where asked for
        if (!CHECKEOF) return false;
        line.F.BUFPTR[line.F.BUFEND] = 26;
        ++line.F.BUFEND;
        return true;
    default:
        store_char(line, c);
        return false;
    }
}

}  // namespace

std::int16_t CRTREAD(TEXT& F) {
    if (!device.console_keyboard) {
        read_text_line(F);
        return 0;
    }
    // Editing starts where the last output left the cursor.
    GETSCREENCURSOR(CURRX, CURRY);
    const std::size_t positions = std::size_t(F.BUFSIZE > 0 ? F.BUFSIZE : 0) + 1;
    EditedLine line{F, echo_for_output(), std::vector<EchoCell>(positions, here())};
    F.BUFPOS = 0;
    F.BUFEND = 0;
    for (;;) {
        if (F.BUFPOS > F.BUFEND) F.BUFEND = F.BUFPOS;
        SETSCREENCURSOR(CURRX, CURRY);
        const WIDECHAR key = READKEY();
        const bool line_ended = key == 0 ? extended_key(line, READKEY()) : character_key(line, key);
        if (line_ended) break;
    }
    F.BUFPOS = 0;
    SETSCREENCURSOR(CURRX, CURRY);
    return 0;
}

std::int16_t CRTRETURN(TEXT&) { return 0; }
