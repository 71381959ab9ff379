// Text streams: shared state, write items, statement ends and stream
// management.
#include "textio/text_driver.h"

#include <cstring>

#include "platform/platform.h"
#include "textio/sysfile.h"

// The first failure stays: the write items, writeln_end, REWRITE, RESET, CLOSE and FLUSH all
// return at once while this is not 0, so the program must take the code before the stream can be
// used again.
constinit thread_local std::uint16_t INOUTRES = 0;
constinit thread_local std::int32_t ERRNO = 0;

// Both codes belong to the calling thread alone, but the held-back input bytes are one set shared
// by every thread.
void reset_io_state() {
    INOUTRES = 0;
    ERRNO = 0;
    clear_pending_utf8();
}

THANDLE STDINPUTHANDLE = 0;
THANDLE STDOUTPUTHANDLE = 0;
THANDLE STDERRORHANDLE = 0;

TEXT INPUT;
TEXT OUTPUT;
TEXT ERROUTPUT;
TEXT STDOUT;
TEXT STDERR;

TEXT& get_input() { return INPUT; }
TEXT& get_output() { return OUTPUT; }

namespace {

constexpr WIDECHAR LINEENDING[2] = {13, 10};

// The first two steps every write item shares: a pending code freezes the
// item; only a stream open for output lets it proceed.
bool ready_for_output(TEXT& F) {
    if (INOUTRES != 0) return false;
    if (F.MODE == FMOUTPUT) return true;
    INOUTRES = F.MODE == FMINPUT ? 105 : 103;
    return false;
}

// Appends 8-bit text converted through the ANSI code page, in pieces that
// fit a local buffer.
void write_ansi(TEXT& F, const char* S, std::int32_t LEN) {
    WIDECHAR wide[TEXTRECBUFSIZE];
    while (LEN > 0) {
        int piece = LEN < TEXTRECBUFSIZE ? LEN : TEXTRECBUFSIZE;
        // One output unit per input byte is enough room, so a full piece of 256 bytes fits the
        // array.
        int n = ansi_to_wide(S, piece, wide, TEXTRECBUFSIZE);
        WRITEBUFFER(F, wide, n);
        S += piece;
        LEN -= piece;
    }
}

}  // namespace

int ansi_to_wide(const char* S, int LEN, WIDECHAR* OUT, int OUTCAP) {
    // To the OS call a length of 0 is an error and -1 means "up to the terminating zero"; here
    // both simply give no characters.
    if (LEN <= 0) return 0;
    return platform::MultiByteToWideChar(platform::CP_ACP, platform::MB_PRECOMPOSED, S, LEN, OUT,
                                         OUTCAP);
}

// ---- Buffer primitives -----------------------------------------------------

void WRITEBUFFER(TEXT& F, const WIDECHAR* B, std::int32_t LEN) {
    std::int32_t room = F.BUFSIZE - F.BUFPOS;
    // Text that exactly fills the buffer stays there until the next write or flush. With BUFSIZE
    // 256, BUFPOS 250 and LEN 10, six units are copied, the driver empties the buffer, and the
    // last four land at its start.
    while (LEN > room) {
        std::memcpy(F.BUFPTR + F.BUFPOS, B, room * sizeof(WIDECHAR));
        F.BUFPOS += room;
        B += room;
        LEN -= room;
        // The driver must set BUFPOS back, or room stays 0 and the loop never ends. FILEWRITEFUNC
        // does so even when the write fails.
        F.INOUTFUNC(F);
        room = F.BUFSIZE - F.BUFPOS;
    }
    std::memcpy(F.BUFPTR + F.BUFPOS, B, LEN * sizeof(WIDECHAR));
    F.BUFPOS += LEN;
}

// LEN must not be negative, since the final addition would move BUFPOS back over text already
// buffered; callers compare the widths first.
void WRITEBLANKS(TEXT& F, std::int32_t LEN) {
    std::int32_t room = F.BUFSIZE - F.BUFPOS;
    while (LEN > room) {
        for (std::int32_t i = 0; i < room; ++i) F.BUFPTR[F.BUFPOS + i] = u' ';
        F.BUFPOS = F.BUFSIZE;
        LEN -= room;
        F.INOUTFUNC(F);
        room = F.BUFSIZE - F.BUFPOS;
    }
    for (std::int32_t i = 0; i < LEN; ++i) F.BUFPTR[F.BUFPOS + i] = u' ';
    F.BUFPOS += LEN;
}

// ---- Write items -----------------------------------------------------------

void write_text_pchar_as_array(std::int32_t LEN, TEXT& F, const char* S, std::int32_t SLEN,
                               bool ZEROBASED) {
    if (!ready_for_output(F)) return;
    if (ZEROBASED) {
        // A zero-based array ends at its first zero, or at SLEN when it has none. The width is
        // measured after this cut: "abc" in a 5-byte array with LEN 8 gets five blanks.
        const void* zero = std::memchr(S, 0, SLEN);
        if (zero != nullptr) SLEN = static_cast<std::int32_t>(static_cast<const char*>(zero) - S);
    }
    if (LEN > SLEN) WRITEBLANKS(F, LEN - SLEN);
    write_ansi(F, S, SLEN);
}

void write_text_shortstr(std::int32_t LEN, TEXT& F, const SHORTSTRING& S) {
    if (!ready_for_output(F)) return;
    if (LEN > S.LENGTH) WRITEBLANKS(F, LEN - S.LENGTH);
    write_ansi(F, S.CHARS, S.LENGTH);
}

void write_text_widestr(std::int32_t LEN, TEXT& F, std::u16string_view S) {
    if (!ready_for_output(F)) return;
    auto length = static_cast<std::int32_t>(S.size());
    if (LEN > length) WRITEBLANKS(F, LEN - length);
    WRITEBUFFER(F, S.data(), length);
}

namespace {

void write_decimal(std::int32_t LEN, TEXT& F, const SHORTSTRING& digits) {
    // The longest number, -2147483648, takes 11 characters.
    WIDECHAR wide[16];
    int n = ansi_to_wide(digits.CHARS, digits.LENGTH, wide, 16);
    write_text_widestr(LEN, F, std::u16string_view(wide, n));
}

}  // namespace

void write_text_sint(std::int32_t LEN, TEXT& F, std::int32_t L) {
    if (INOUTRES != 0) return;
    SHORTSTRING digits;
    // The -1 asks for no padding here; write_decimal pads in the stream instead, where a width
    // above 255 works too.
    shortstr_sint(L, -1, digits);
    write_decimal(LEN, F, digits);
}

void write_text_uint(std::int32_t LEN, TEXT& F, std::uint32_t L) {
    if (INOUTRES != 0) return;
    SHORTSTRING digits;
    shortstr_uint(L, -1, digits);
    write_decimal(LEN, F, digits);
}

void write_text_char(std::int32_t LEN, TEXT& F, char C) {
    if (INOUTRES != 0) return;
    // This item alone tells a closed stream from any other wrong mode.
    if (F.MODE != FMOUTPUT) {
        INOUTRES = F.MODE == FMCLOSED ? 103 : 105;
        return;
    }
    if (LEN > 1) WRITEBLANKS(F, LEN - 1);
    // WRITEBLANKS and WRITEBUFFER can leave the buffer exactly full, so it is emptied before the
    // character is stored directly.
    if (F.BUFPOS >= F.BUFSIZE) F.INOUTFUNC(F);
    WIDECHAR wide = 0;
    ansi_to_wide(&C, 1, &wide, 1);
    F.BUFPTR[F.BUFPOS] = wide;
    F.BUFPOS += 1;
}

// ---- Statement ends --------------------------------------------------------

void write_end(TEXT& F) {
    // There is no test of INOUTRES, so items buffered before a failure still reach an interactive
    // device. For files FLUSHFUNC is null and the text waits for a full buffer, FLUSH or CLOSE.
    if (F.FLUSHFUNC != nullptr) F.FLUSHFUNC(F);
}

void writeln_end(TEXT& F) {
    if (!ready_for_output(F)) return;
    // A zero ends the line-end text unless all three places are used: 13, 10, 0 gives 2.
    std::int32_t n = F.LINEEND[1] == 0 ? 1 : F.LINEEND[2] == 0 ? 2 : 3;
    WRITEBUFFER(F, F.LINEEND, n);
    if (F.FLUSHFUNC != nullptr) F.FLUSHFUNC(F);
}

// ---- Stream management -----------------------------------------------------

void ASSIGN(TEXT& T, std::u16string_view S, TFILEENCODING ENCODING) {
    // This forgets an open handle and any unwritten text, so a stream in use must be closed first.
    std::memset(&T, 0, sizeof T);
    T.HANDLE = UNUSEDHANDLE;
    T.MODE = FMCLOSED;
    T.BUFSIZE = TEXTRECBUFSIZE;
    // The pointer leads into the record itself, so a plain copy of a TEXT would go on using the
    // original's buffer.
    T.BUFPTR = T.BUFFER;
    T.OPENFUNC = FILEOPENFUNC;
    T.ENCODING = ENCODING;
    switch (DEFAULTTEXTLINEBREAKSTYLE) {
        case TLBSLF: T.LINEEND[0] = 10; break;
        case TLBSCRLF: T.LINEEND[0] = LINEENDING[0]; T.LINEEND[1] = LINEENDING[1]; break;
        case TLBSCR: T.LINEEND[0] = 13; break;
    }
    std::size_t n = S.size() < TEXTRECNAMELENGTH - 1 ? S.size() : TEXTRECNAMELENGTH - 1;
    std::memcpy(T.NAME, S.data(), n * sizeof(WIDECHAR));
    T.NAME[n] = 0;
}

void ASSIGN(TEXT& T, const char* P) {
    WIDECHAR name[TEXTRECNAMELENGTH];
    int n = ansi_to_wide(P, static_cast<int>(std::strlen(P)), name, TEXTRECNAMELENGTH - 1);
    ASSIGN(T, std::u16string_view(name, n), FEDEFAULT);
}

void OPENTEXT(TEXT& T, std::int32_t MODE) {
    switch (T.MODE) {
        case FMINPUT:
        case FMOUTPUT:
        case FMINOUT: CLOSE(T); break;
        case FMCLOSED: break;
        default: INOUTRES = 102; return;
    }
    // MODE is set before the open call because FILEOPENFUNC picks the access and the read or write
    // operation from it.
    T.MODE = MODE;
    T.BUFPOS = 0;
    T.BUFEND = 0;
    T.OPENFUNC(T);
    // The driver's result is ignored and only INOUTRES tells of failure. REWRITE and RESET
    // therefore enter only with 0; an older code would look like a failed open.
    if (INOUTRES != 0) T.MODE = FMCLOSED;
}

void REWRITE(TEXT& T) {
    if (INOUTRES == 0) OPENTEXT(T, FMOUTPUT);
}

void RESET(TEXT& T) {
    if (INOUTRES == 0) OPENTEXT(T, FMINPUT);
}

namespace {

bool is_standard_handle(THANDLE H) {
    return H == STDINPUTHANDLE || H == STDOUTPUTHANDLE || H == STDERRORHANDLE;
}

}  // namespace

void CLOSE(TEXT& T) {
    if (INOUTRES != 0) return;
    switch (T.MODE) {
        case FMOUTPUT: T.INOUTFUNC(T); break;
        case FMINPUT:
        case FMAPPEND: break;
        default: INOUTRES = 103; return;
    }
    // Several streams share the standard handles, so closing one of them, say STDOUT, leaves the
    // handle open for OUTPUT.
    if (!is_standard_handle(T.HANDLE)) T.CLOSEFUNC(T);
    T.MODE = FMCLOSED;
    T.BUFPOS = 0;
    T.BUFEND = 0;
}

void FLUSH(TEXT& T) {
    if (INOUTRES != 0) return;
    switch (T.MODE) {
        case FMOUTPUT: T.INOUTFUNC(T); break;
        case FMINPUT: INOUTRES = 105; break;
        default: INOUTRES = 103; break;
    }
}

void OPENSTDIO(TEXT& F, std::int32_t MODE, THANDLE HDL) {
    ASSIGN(F, u"", FEDEFAULT);
    F.HANDLE = HDL;
    F.MODE = MODE;
    // This comes last because it reads HANDLE and MODE, and ASSIGN has wiped the whole record
    // before.
    install_file_driver(F);
}

void SYSINITSTDIO() {
    STDINPUTHANDLE = platform::GetStdHandle(platform::STD_INPUT_HANDLE);
    STDOUTPUTHANDLE = platform::GetStdHandle(platform::STD_OUTPUT_HANDLE);
    STDERRORHANDLE = platform::GetStdHandle(platform::STD_ERROR_HANDLE);
    OPENSTDIO(INPUT, FMINPUT, STDINPUTHANDLE);
    OPENSTDIO(OUTPUT, FMOUTPUT, STDOUTPUTHANDLE);
    OPENSTDIO(ERROUTPUT, FMOUTPUT, STDERRORHANDLE);
    // STDOUT and OUTPUT share a handle but not a buffer, so when redirected their text appears in
    // the order the buffers are written out, not the order of the statements.
    OPENSTDIO(STDOUT, FMOUTPUT, STDOUTPUTHANDLE);
    OPENSTDIO(STDERR, FMOUTPUT, STDERRORHANDLE);
}

// ---- Number to text --------------------------------------------------------

void INT_STR(std::uint32_t L, SHORTSTRING& S) {
    char digits[10];
    int n = 0;
    // The body runs at least once so that 0 gives "0". Digits come out lowest first, 305 as 5, 0,
    // 3, and are then copied backwards.
    do {
        digits[n++] = static_cast<char>('0' + L % 10);
        L /= 10;
    } while (L != 0);
    S.clear();
    while (n > 0) S.CHARS[S.LENGTH++] = digits[--n];
}

void INT_STR(std::int32_t L, SHORTSTRING& S) {
    if (L >= 0) {
        INT_STR(static_cast<std::uint32_t>(L), S);
        return;
    }
    // The magnitude as an unsigned number, so the smallest value has one.
    SHORTSTRING magnitude;
    // Unsigned subtraction wraps instead of overflowing: -2147483648 gives 2147483648, which no
    // signed 32-bit value can hold.
    INT_STR(0u - static_cast<std::uint32_t>(L), magnitude);
    S = SHORTSTRING::of("-");
    S.append(magnitude);
}

namespace {

void pad_left(std::int32_t LEN, SHORTSTRING& S) {
    // A width above 255 leaves the text unpadded rather than filling up to the capacity.
    if (LEN <= S.LENGTH || LEN > SHORTSTRING::CAPACITY) return;
    int blanks = LEN - S.LENGTH;
    // The ranges may overlap, hence memmove, and the text must move before the blanks overwrite
    // it: "42" at width 5 moves three places right.
    std::memmove(S.CHARS + blanks, S.CHARS, S.LENGTH);
    std::memset(S.CHARS, ' ', blanks);
    S.LENGTH = static_cast<std::uint8_t>(LEN);
}

}  // namespace

void shortstr_sint(std::int32_t V, std::int32_t LEN, SHORTSTRING& S) {
    INT_STR(V, S);
    pad_left(LEN, S);
}

void shortstr_uint(std::uint32_t V, std::int32_t LEN, SHORTSTRING& S) {
    INT_STR(V, S);
    pad_left(LEN, S);
}

// CNT is the exact number of digits: 0x1AF gives "01AF" with 4 and "AF" with 2, the higher digits
// being dropped.
SHORTSTRING HEXSTR(std::uint32_t VAL, std::uint8_t CNT) {
    static constexpr char HEXTBL[] = "0123456789ABCDEF";
    SHORTSTRING S;
    S.LENGTH = CNT;
    for (int i = CNT - 1; i >= 0; --i) {
        S.CHARS[i] = HEXTBL[VAL & 15];
        VAL >>= 4;
    }
    return S;
}
