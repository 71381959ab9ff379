// Integer input and line skipping on a text stream open for input. Both take
// characters from the buffer and call the driver's fill whenever it is used up.
#include "textio/reader.h"

#include "textio/numconv.h"
#include "textio/text_driver.h"

bool CTRLZMARKSEOF = true;

namespace {

constexpr WIDECHAR CTRL_Z = 26;

bool buffer_empty(const TEXT& F) { return F.BUFPOS >= F.BUFEND; }

// A 26 at the read position ends the input and is never consumed.
bool at_end_mark(const TEXT& F) { return CTRLZMARKSEOF && F.BUFPTR[F.BUFPOS] == CTRL_Z; }

// The mode test both reads share.
bool ready_for_input(TEXT& F) {
    if (F.MODE == FMINPUT) return true;
    INOUTRES = (F.MODE == FMOUTPUT || F.MODE == FMAPPEND) ? 104 : 103;
    return false;
}

// Fills an empty buffer; returns false when it stays empty, after giving the
// stream's flush its turn.
bool refill(TEXT& F) {
    F.INOUTFUNC(F);
    if (!buffer_empty(F)) return true;
    if (F.FLUSHFUNC != nullptr) F.FLUSHFUNC(F);
    return false;
}

}  // namespace

bool NEXTCHAR(TEXT& F, TOKEN& S) {
    if (buffer_empty(F) || at_end_mark(F)) return false;
    if (S.LENGTH < 255) S.CHARS[S.LENGTH++] = F.BUFPTR[F.BUFPOS];
    F.BUFPOS += 1;
    if (buffer_empty(F)) F.INOUTFUNC(F);
    return true;
}

bool IGNORESPACES(TEXT& F) {
    if (buffer_empty(F) || at_end_mark(F)) return false;
    TOKEN scratch;
    while (F.BUFPTR[F.BUFPOS] <= 32) {
        if (!NEXTCHAR(F, scratch)) return false;
        if (buffer_empty(F) || at_end_mark(F)) break;
        scratch.LENGTH = 0;
    }
    return true;
}

void READNUMERIC(TEXT& F, TOKEN& S) {
    while (NEXTCHAR(F, S)) {
        if (S.LENGTH == 255) break;
        if (buffer_empty(F) || F.BUFPTR[F.BUFPOS] <= 32) break;
    }
}

void read_text_sint(TEXT& F, std::int32_t& L) {
    L = 0;
    if (INOUTRES != 0) return;
    if (!ready_for_input(F)) return;
    if (buffer_empty(F)) F.INOUTFUNC(F);
    TOKEN token;
    if (IGNORESPACES(F)) {
        if (buffer_empty(F) || at_end_mark(F)) return;
        READNUMERIC(F, token);
    }
    if (token.LENGTH == 0) return;
    // A run longer than a token holds is no number: its first 255 characters
    // alone would read as a different value (300 zeros and a 5 as 0).
    if (token.LENGTH == 255 && !buffer_empty(F) && !at_end_mark(F) && F.BUFPTR[F.BUFPOS] > 32) {
        INOUTRES = 106;
        return;
    }
    std::int32_t code = 0;
    L = val_sint_widestr(4, token.view(), code);
    if (code != 0) INOUTRES = 106;
}

void readln_end(TEXT& F) {
    if (INOUTRES != 0) return;
    if (!ready_for_input(F)) return;
    if (buffer_empty(F) && !refill(F)) return;
    if (at_end_mark(F)) return;
    WIDECHAR prev;
    do {
        prev = F.BUFPTR[F.BUFPOS];
        F.BUFPOS += 1;
        if (prev == 10) return;
        if (buffer_empty(F) && !refill(F)) return;
        if (at_end_mark(F)) return;
    } while (prev != 13);
    if (F.BUFPTR[F.BUFPOS] == 10) F.BUFPOS += 1;
}
