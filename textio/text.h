// Text streams: the stream record TEXTREC, the write items and statement ends,
// stream management, number-to-text helpers, the integer reader and the line
// skipper. Text operations never stop the program: they leave a code in
// INOUTRES and return.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "textio/shortstring.h"

// A UTF-16 code unit and an OS handle as the streams hold them: the seam's
// own types, so that buffers and handles pass to the OS as they are.
using WIDECHAR = platform::WCHAR;
using THANDLE = platform::HANDLE;

constexpr int TEXTRECBUFSIZE = 256;
constexpr int TEXTRECNAMELENGTH = 256;

// Open modes.
constexpr std::int32_t FMCLOSED = 55216;  // $D7B0
constexpr std::int32_t FMINPUT = 55217;   // $D7B1
constexpr std::int32_t FMOUTPUT = 55218;  // $D7B2
constexpr std::int32_t FMINOUT = 55219;   // $D7B3
constexpr std::int32_t FMAPPEND = 55220;  // $D7B4

enum TFILEENCODING : std::int32_t { FEDEFAULT = 0, FE8BIT = 1, FEUTF8 = 2, FEUTF16 = 3 };
enum TTEXTLINEBREAKSTYLE : std::int32_t { TLBSLF = 0, TLBSCRLF = 1, TLBSCR = 2 };

constexpr TFILEENCODING DEFAULTFILEENCODING = FE8BIT;
constexpr TTEXTLINEBREAKSTYLE DEFAULTTEXTLINEBREAKSTYLE = TLBSCRLF;

// The handle of a stream that has no file: the one no OS call accepts.
constexpr THANDLE UNUSEDHANDLE = platform::INVALID_HANDLE_VALUE;

struct TEXTREC;

// A driver operation. The text layer ignores the result; drivers report
// failure only through INOUTRES.
using TEXTFUNC = std::int16_t (*)(TEXTREC& F);

using TEXTBUF = WIDECHAR[TEXTRECBUFSIZE];
using TLINEENDSTR = WIDECHAR[3];

struct TEXTREC {
    THANDLE HANDLE;
    std::int32_t MODE;
    std::int32_t BUFSIZE;
    std::int32_t _PRIVATE;
    std::int32_t BUFPOS;
    std::int32_t BUFEND;
    WIDECHAR* BUFPTR;
    TEXTFUNC OPENFUNC;
    TEXTFUNC INOUTFUNC;
    TEXTFUNC FLUSHFUNC;
    TEXTFUNC CLOSEFUNC;
    std::uint8_t USERDATA[32];
    WIDECHAR NAME[TEXTRECNAMELENGTH];
    TLINEENDSTR LINEEND;
    TEXTBUF BUFFER;
    TFILEENCODING ENCODING;
};
using TEXT = TEXTREC;

// ---- Shared state ----------------------------------------------------------

// The per-thread values are constinit: statically initialised, so no access
// goes through a thread-local initialisation check.

extern constinit thread_local std::uint16_t INOUTRES;
extern constinit thread_local std::int32_t ERRNO;
// No pending I/O result or OS error, as at start-up (for test set-ups).
void reset_io_state();
extern bool CTRLZMARKSEOF;

extern THANDLE STDINPUTHANDLE;
extern THANDLE STDOUTPUTHANDLE;
extern THANDLE STDERRORHANDLE;

extern TEXT INPUT;
extern TEXT OUTPUT;
extern TEXT ERROUTPUT;
extern TEXT STDOUT;
extern TEXT STDERR;

TEXT& get_input();
TEXT& get_output();

// ---- Write items and statement ends ----------------------------------------

void write_text_pchar_as_array(std::int32_t LEN, TEXT& F, const char* S, std::int32_t SLEN,
                               bool ZEROBASED);
void write_text_shortstr(std::int32_t LEN, TEXT& F, const SHORTSTRING& S);
void write_text_widestr(std::int32_t LEN, TEXT& F, std::u16string_view S);
void write_text_sint(std::int32_t LEN, TEXT& F, std::int32_t L);
void write_text_uint(std::int32_t LEN, TEXT& F, std::uint32_t L);
void write_text_char(std::int32_t LEN, TEXT& F, char C);
void write_end(TEXT& F);
void writeln_end(TEXT& F);

void WRITEBUFFER(TEXT& F, const WIDECHAR* B, std::int32_t LEN);
void WRITEBLANKS(TEXT& F, std::int32_t LEN);

// ---- Stream management -----------------------------------------------------

void ASSIGN(TEXT& T, std::u16string_view S, TFILEENCODING ENCODING);
void ASSIGN(TEXT& T, const char* P);
void OPENTEXT(TEXT& T, std::int32_t MODE);
void REWRITE(TEXT& T);
void RESET(TEXT& T);
void CLOSE(TEXT& T);
void FLUSH(TEXT& T);
void OPENSTDIO(TEXT& F, std::int32_t MODE, THANDLE HDL);
void SYSINITSTDIO();

// ---- Number to text --------------------------------------------------------

void INT_STR(std::int32_t L, SHORTSTRING& S);
void INT_STR(std::uint32_t L, SHORTSTRING& S);
void shortstr_sint(std::int32_t V, std::int32_t LEN, SHORTSTRING& S);
void shortstr_uint(std::uint32_t V, std::int32_t LEN, SHORTSTRING& S);
SHORTSTRING HEXSTR(std::uint32_t VAL, std::uint8_t CNT);

// 8-bit text to 16-bit characters through the ANSI code page; returns the
// number of characters stored in OUT (at most OUTCAP).
int ansi_to_wide(const char* S, int LEN, WIDECHAR* OUT, int OUTCAP);

// ---- Integer input and line skipping ---------------------------------------

void read_text_sint(TEXT& F, std::int32_t& L);
void readln_end(TEXT& F);

// The token a read builds: at most 255 16-bit characters.
struct TOKEN {
    std::int32_t LENGTH = 0;
    WIDECHAR CHARS[255] = {};
    std::u16string_view view() const { return {CHARS, static_cast<std::size_t>(LENGTH)}; }
};

bool NEXTCHAR(TEXT& F, TOKEN& S);
bool IGNORESPACES(TEXT& F);
void READNUMERIC(TEXT& F, TOKEN& S);

std::int32_t val_sint_widestr(std::int32_t DESTSIZE, std::u16string_view S, std::int32_t& CODE);
std::int32_t val_sint_shortstr(std::int32_t DESTSIZE, const SHORTSTRING& S, std::int32_t& CODE);
std::int32_t INITVAL(const SHORTSTRING& S, bool& NEGATIV, std::uint8_t& BASE);
