// CRTREAD, the line editor that fills INPUT: one typed line per call, echoed
// at the console cursor, with overwrite, Left/Right/Home/End, Backspace and
// Esc. The line is handed over followed by carriage return and line feed.
#include "console/crt.h"

namespace {

// Removes the last character, on screen too; only with the edit position at
// the end of the line.
void BACKSPACE(TEXT& F) {
    if (F.BUFPOS > 0 && F.BUFPOS == F.BUFEND) {
        WRITECHAR(8);
        WRITECHAR(32);
        WRITECHAR(8);
        --F.BUFPOS;
        --F.BUFEND;
    }
}

// Stores a character at the edit position, overwriting; the line keeps room
// for its line end, and a full line takes nothing more, without a sound.
void store_char(TEXT& F, WIDECHAR c) {
    if (F.BUFPOS < F.BUFSIZE - 2) {
        F.BUFPTR[F.BUFPOS] = c;
        ++F.BUFPOS;
        WRITECHAR(c);
    }
}

void end_line(TEXT& F) {
    WRITECHAR(13);
    WRITECHAR(10);
    F.BUFPTR[F.BUFEND] = 13;
    F.BUFPTR[F.BUFEND + 1] = 10;
    F.BUFEND += 2;
}

void cursor_left(TEXT& F) {
    if (F.BUFPOS > 0) {
        --F.BUFPOS;
        WRITECHAR(8);
    }
}

void cursor_right(TEXT& F) {
    if (F.BUFPOS < F.BUFEND) {
        WRITECHAR(F.BUFPTR[F.BUFPOS]);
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
    // Editing starts where the last output left the cursor.
    GETSCREENCURSOR(CURRX, CURRY);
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
