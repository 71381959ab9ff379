// Text streams as a program uses them: the stream record TEXTREC, the
// standard streams, the write items and statement ends, the integer reader
// and the line skipper. Text operations never stop the program: they leave a
// code in INOUTRES and return, and the program follows each with IOCHECK.
// What drivers, the run-time and the tests need besides is in
// textio/text_driver.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "textio/shortstring.h"

// ---- The stream record -----------------------------------------------------

// A UTF-16 code unit and an OS handle as the streams hold them: the seam's
// own types, so that buffers and handles pass to the OS as they are.
using WIDECHAR = platform::WCHAR;
using THANDLE = platform::HANDLE;

constexpr int TEXTRECBUFSIZE = 256;
constexpr int TEXTRECNAMELENGTH = 256;

enum TFILEENCODING : std::int32_t { FEDEFAULT = 0, FE8BIT = 1, FEUTF8 = 2, FEUTF16 = 3 };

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

// ---- The pending result and the standard streams ---------------------------

// Per thread, and constinit: statically initialised, so no access goes
// through a thread-local initialisation check.
extern constinit thread_local std::uint16_t INOUTRES;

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

// ---- Integer input and line skipping ---------------------------------------

void read_text_sint(TEXT& F, std::int32_t& L);
void readln_end(TEXT& F);
