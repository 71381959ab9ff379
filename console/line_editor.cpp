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
Echo echo = Echo::screen;

// On the screen: the cell where the echo of each line position starts,
// its row counted with the rows scrolled since start-up, so that Left,
// Home, Backspace and Esc find the cells of a line that wrapped onto the
// next rows, and after the window scrolled.
struct EchoCell {
    std::uint32_t x;
    std::uint32_t row;
};
std::vector<EchoCell> cells;

EchoCell here() { return {CURRX, CURRY + scrolled_rows}; }

void go_to(EchoCell c) {
    if (c.row < scrolled_rows + WINDMINY) {
        // Scrolled out of the window: its top left is as near as it gets.
        CURRX = WINDMINX;
        CURRY = WINDMINY;
        return;
    }
    CURRX = c.x;
    CURRY = c.row - scrolled_rows;
}

void write_device(std::u16string_view s) {
    if (echo == Echo::device) transcript_write(s);
}

// Shows the character at line position i and notes where the next one goes.
void show_char(int i, WIDECHAR c) {
    if (echo == Echo::screen) {
        cells[i] = here();
        WRITECHAR(c);
        cells[i + 1] = here();
    }
    write_device({&c, 1});
}

// Takes the echo back to line position i.
void show_back_to(const TEXT& F, int i) {
    if (echo == Echo::screen) go_to(cells[i]);
    for (int n = F.BUFPOS; n > i; --n) write_device(u"\b");
}

// Removes the last character, on screen too; only with the edit position at
// the end of the line.
void BACKSPACE(TEXT& F) {
    if (F.BUFPOS > 0 && F.BUFPOS == F.BUFEND) {
        const int last = F.BUFPOS - 1;
        if (echo == Echo::screen) {
            go_to(cells[last]);
            WRITESTR(u" ");  // one cell, without wrapping or scrolling
            go_to(cells[last]);
        }
        write_device(u"\b \b");
        --F.BUFPOS;
        --F.BUFEND;
    }
}

// Stores a character at the edit position, overwriting; the line keeps room
// for its line end, and a full line takes nothing more, without a sound.
void store_char(TEXT& F, WIDECHAR c) {
    if (F.BUFPOS < F.BUFSIZE - 2) {
        F.BUFPTR[F.BUFPOS] = c;
        show_char(F.BUFPOS, c);
        ++F.BUFPOS;
    }
}

void end_line(TEXT& F) {
    if (echo == Echo::screen) {
        // The line end follows the line's last row, also when the cursor
        // stands on a row above it.
        if (F.BUFEND > 0 && cells[F.BUFEND - 1].row > here().row) go_to(cells[F.BUFEND - 1]);
        WRITECHAR(13);
        WRITECHAR(10);
    } else if (echo == Echo::at_enter) {
        transcript_write({F.BUFPTR, std::size_t(F.BUFEND)});
    }
    write_device(u"\r\n");
    if (echo == Echo::at_enter) transcript_write(u"\r\n");
    F.BUFPTR[F.BUFEND] = 13;
    F.BUFPTR[F.BUFEND + 1] = 10;
    F.BUFEND += 2;
}

void cursor_left(TEXT& F) {
    if (F.BUFPOS > 0) {
        show_back_to(F, F.BUFPOS - 1);
        --F.BUFPOS;
    }
}

void cursor_right(TEXT& F) {
    if (F.BUFPOS < F.BUFEND) {
        show_char(F.BUFPOS, F.BUFPTR[F.BUFPOS]);
        ++F.BUFPOS;
    }
}

void erase_line(TEXT& F) {
    while (F.BUFPOS < F.BUFEND) cursor_right(F);
    while (F.BUFEND > 0) BACKSPACE(F);
}

// Acts on an extended key; true when it ends the line.
bool extended_key(TEXT& F, WIDECHAR code) {
    switch (code) {
    case 28:  // keypad Enter
        end_line(F);
        return true;
    case 71:  // Home
        while (F.BUFPOS > 0) cursor_left(F);
        return false;
    case 75:  // Left
        cursor_left(F);
        return false;
    case 77:  // Right
        cursor_right(F);
        return false;
    case 79:  // End
        while (F.BUFPOS < F.BUFEND) cursor_right(F);
        return false;
    case 53:  // keypad slash
        store_char(F, u'/');
        return false;
    default:
        return false;
    }
}

// Acts on a character key; true when it ends the line.
bool character_key(TEXT& F, WIDECHAR c) {
    switch (c) {
    case 13:  // Enter
        end_line(F);
        return true;
    case 8:   // Backspace
    case 19:  // Ctrl+S
        BACKSPACE(F);
        return false;
    case 27:  // Esc
    case 25:  // Ctrl+Y
        erase_line(F);
        return false;
    case 26:  // Ctrl+Z: end of input only where asked for
        if (!CHECKEOF) return false;
        F.BUFPTR[F.BUFEND] = 26;
        ++F.BUFEND;
        return true;
    default:
        store_char(F, c);
        return false;
    }
}

}  // namespace

std::int16_t CRTREAD(TEXT& F) {
    if (!console_keyboard) {
        read_text_line(F);
        return 0;
    }
    echo = console_screen ? Echo::screen : output_is_device ? Echo::device : Echo::at_enter;
    // Editing starts where the last output left the cursor.
    GETSCREENCURSOR(CURRX, CURRY);
    cells.assign(std::size_t(F.BUFSIZE > 0 ? F.BUFSIZE : 0) + 1, here());
    F.BUFPOS = 0;
    F.BUFEND = 0;
    for (;;) {
        if (F.BUFPOS > F.BUFEND) F.BUFEND = F.BUFPOS;
        SETSCREENCURSOR(CURRX, CURRY);
        const WIDECHAR key = READKEY();
        const bool line_ended = key == 0 ? extended_key(F, READKEY()) : character_key(F, key);
        if (line_ended) break;
    }
    F.BUFPOS = 0;
    SETSCREENCURSOR(CURRX, CURRY);
    return 0;
}

std::int16_t CRTRETURN(TEXT&) { return 0; }
