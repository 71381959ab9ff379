// Text streams as their drivers, the run-time and the tests see them: the
// open modes and encodings, the OS error and the standard handles, writing
// into a stream's buffer, stream management and number-to-text helpers.
// The number syntax is in textio/numconv.h, the reader's steps in
// textio/reader.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "textio/shortstring.h"
#include "textio/text.h"

// Open modes.
constexpr std::int32_t FMCLOSED = 55216;  // $D7B0
constexpr std::int32_t FMINPUT = 55217;   // $D7B1
constexpr std::int32_t FMOUTPUT = 55218;  // $D7B2
constexpr std::int32_t FMINOUT = 55219;   // $D7B3
constexpr std::int32_t FMAPPEND = 55220;  // $D7B4

enum TTEXTLINEBREAKSTYLE : std::int32_t { TLBSLF = 0, TLBSCRLF = 1, TLBSCR = 2 };

constexpr TFILEENCODING DEFAULTFILEENCODING = FE8BIT;
constexpr TTEXTLINEBREAKSTYLE DEFAULTTEXTLINEBREAKSTYLE = TLBSCRLF;

// The handle of a stream that has no file: the one no OS call accepts.
constexpr THANDLE UNUSEDHANDLE = platform::INVALID_HANDLE_VALUE;

// ---- Shared state ----------------------------------------------------------

extern constinit thread_local std::int32_t ERRNO;
// No pending I/O result or OS error and no cut-off UTF-8 sequence kept by the
// plain-handle driver, as at start-up: the text streams' one reset (for test
// set-ups).
void reset_io_state();
extern bool CTRLZMARKSEOF;

extern THANDLE STDINPUTHANDLE;
extern THANDLE STDOUTPUTHANDLE;
extern THANDLE STDERRORHANDLE;

// ---- Writing into the buffer -----------------------------------------------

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
