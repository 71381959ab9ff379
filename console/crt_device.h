// The console device from the inside, for its own files and its tests: text
// window, output position and the console's records; the device's own state
// (the standard handles that are no console); the key state; screen
// operations; the output driver CRTWRITE and the line editor CRTREAD; the
// transcript and text input.
// All coordinates are 1-based screen-buffer coordinates unless a routine says
// it takes window-relative ones.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/crt.h"
#include "platform/platform.h"
#include "textio/text_driver.h"

// ---- Device state ----------------------------------------------------------

extern std::uint32_t WINDMINX;
extern std::uint32_t WINDMINY;
extern std::uint32_t WINDMAXX;
extern std::uint32_t WINDMAXY;
extern std::uint32_t CURRX;
extern std::uint32_t CURRY;
// The console's cursor and screen buffer as start-up found them.
extern platform::CONSOLE_CURSOR_INFO CURSORINFO;
extern platform::CONSOLE_SCREEN_BUFFER_INFO CONSOLEINFO;

// ---- The device's own state ------------------------------------------------
//
// What the device keeps for itself beside the state above: decided once by
// CRT_init, except the rows scrolled. With the standard output no console
// screen (a file, a pipe, a terminal without cursor addressing) the device
// writes a plain transcript of what the screen would show; with the standard
// input no console (a file, a pipe) it reads that input as text. Until
// start-up has looked, the device takes the standard handles for a console's.
struct ConsoleDevice {
    bool console_screen = true;    // the standard output is a console screen buffer
    bool output_is_device = true;  // the standard output is a character device
    bool console_keyboard = true;  // the standard input is a console's input
    // The standard input is no console's but a terminal in its own line mode
    // (one without cursor addressing) whose echo already shows each line on
    // the standard output's device: the device echoes none of them again.
    bool lines_echoed_by_input = false;
    // Rows the window has scrolled up since start-up; the line editor finds
    // the cells of its echo with it after the echo scrolled the window.
    std::uint32_t scrolled_rows = 0;
};
extern ConsoleDevice device;

// The whole device as before start-up: its state, its own state, the key
// state and the text input (for test set-ups).
void reset_console_state();

// ---- Key state -------------------------------------------------------------

extern WIDECHAR SCANCODE;
extern bool SPECIALKEY;
extern bool DOINGNUMCHARS;
extern std::uint16_t DOINGNUMCODE;
extern bool CHECKEOF;
extern const std::uint8_t CTRLKEYPADKEYS[13];  // scan codes 71 to 83

extern "C" {

// ---- Screen ----------------------------------------------------------------

void GETSCREENCURSOR(std::uint32_t& X, std::uint32_t& Y);
void SETSCREENCURSOR(std::uint32_t X, std::uint32_t Y);
void GOTOXY32(std::uint32_t X, std::uint32_t Y);
void REMOVELINE(std::uint32_t Y);
void WRITECHAR(WIDECHAR C);
void WRITESTR(std::u16string_view S);

// The end of WRITECHAR: past the window's right column the position wraps to
// the next row, and below the bottom row the window scrolls up. CRTWRITE uses
// it after a run of characters that reaches the right column.
void wrap_and_scroll();

// ---- Drivers ---------------------------------------------------------------

std::int16_t CRTWRITE(TEXT& F);
std::int16_t CRTOPEN(TEXT& F);
std::int16_t CRTCLOSE(TEXT& F);
void ASSIGNCRT(TEXT& F);

// ---- Transcript and text input ---------------------------------------------

// Writes text as it is to the standard output, for a transcript; a failed
// write leaves I/O error 101.
void transcript_write(std::u16string_view text);

// Nothing read ahead yet: the state at start-up.
void start_text_input();

// Fills F with the next line of a standard input that is no console, with
// its line end as 13 and 10; a line longer than the buffer comes in parts,
// the line end only with the last. At the end of the input nothing is handed
// over and I/O error 100 is left.
void read_text_line(TEXT& F);

// The next character of a standard input that is no console, as a key: a
// line end (10, 13, or 13 and 10) is one Enter (13). False at the end of the
// input. Waits for the character.
bool next_text_key(WIDECHAR& key);

// ---- Keyboard and line editor ----------------------------------------------

std::uint16_t REMAPSCANCODE(std::uint16_t SCAN, std::uint16_t CTRLKEYSTATE);
std::int16_t CRTREAD(TEXT& F);
std::int16_t CRTRETURN(TEXT& F);

}  // extern "C"
