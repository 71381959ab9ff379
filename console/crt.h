// The console device: text window, output position and attribute; screen
// operations; the output driver CRTWRITE; keyboard and the line editor.
// All coordinates are 1-based screen-buffer coordinates unless a routine says
// it takes window-relative ones.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "textio/text.h"

// ---- Device state ----------------------------------------------------------

extern std::uint32_t WINDMINX;
extern std::uint32_t WINDMINY;
extern std::uint32_t WINDMAXX;
extern std::uint32_t WINDMAXY;
extern std::uint32_t CURRX;
extern std::uint32_t CURRY;
extern std::uint8_t TEXTATTR;
// Set by start-up and read by nothing in the device: the text mode, the
// window packed in one word and the cursor size the console had, kept for the
// program (the end of the program does not restore the cursor).
extern std::uint16_t LASTMODE;
extern std::uint16_t WINDMAX;
extern std::int32_t SAVECURSORSIZE;
extern platform::CONSOLE_CURSOR_INFO CURSORINFO;
extern platform::CONSOLE_SCREEN_BUFFER_INFO CONSOLEINFO;

constexpr std::uint16_t CO80 = 3;

// ---- Key state -------------------------------------------------------------

extern WIDECHAR SCANCODE;
extern bool SPECIALKEY;
extern bool DOINGNUMCHARS;
extern std::uint16_t DOINGNUMCODE;
extern bool CHECKEOF;
extern const std::uint8_t CTRLKEYPADKEYS[13];  // scan codes 71 to 83
// No pending key and no options, as at start-up (for test set-ups).
void reset_keyboard_state();

// The routines have C linkage so that a backtrace through them names them
// plainly (READKEY, CRTREAD) in every debug format.
extern "C" {

// ---- Screen ----------------------------------------------------------------

void GETSCREENCURSOR(std::uint32_t& X, std::uint32_t& Y);
void SETSCREENCURSOR(std::uint32_t X, std::uint32_t Y);
void GOTOXY(std::uint8_t X, std::uint8_t Y);
void GOTOXY32(std::uint32_t X, std::uint32_t Y);
void CLRSCR();
void REMOVELINE(std::uint32_t Y);
void WRITECHAR(WIDECHAR C);
void WRITESTR(std::u16string_view S);

// The end of WRITECHAR: past the window's right column the position wraps to
// the next row, and below the bottom row the window scrolls up. CRTWRITE uses
// it after a run of characters that reaches the right column.
void wrap_and_scroll();

// ---- Drivers and start-up --------------------------------------------------

std::int16_t CRTWRITE(TEXT& F);
std::int16_t CRTOPEN(TEXT& F);
std::int16_t CRTCLOSE(TEXT& F);
void ASSIGNCRT(TEXT& F);
void CRT_init();

// ---- Keyboard and line editor ----------------------------------------------

bool KEYPRESSED();
WIDECHAR READKEY();
std::uint16_t REMAPSCANCODE(std::uint16_t SCANCODE, std::uint16_t CTRLKEYSTATE);
std::int16_t CRTREAD(TEXT& F);
std::int16_t CRTRETURN(TEXT& F);

}  // extern "C"
