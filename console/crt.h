// The console device as a program uses it: clearing the window, placing the
// output position, the text attribute and the keys; and the device's unit,
// which the program's unit table names. The device's state, its drivers and
// its internals are in console/crt_device.h.
#pragma once

#include <cstdint>

#include "textio/text.h"

extern std::uint8_t TEXTATTR;
// Set by start-up and read by nothing in the device: the text mode, the
// window packed in one word and the cursor size the console had, kept for the
// program (the end of the program does not restore the cursor).
extern std::uint16_t LASTMODE;
extern std::uint16_t WINDMAX;
extern std::int32_t SAVECURSORSIZE;

constexpr std::uint16_t CO80 = 3;

// The routines have C linkage so that a backtrace through them names them
// plainly (READKEY, CRTREAD) in every debug format.
extern "C" {

void CRT_init();

void CLRSCR();
void GOTOXY(std::uint8_t X, std::uint8_t Y);

bool KEYPRESSED();
WIDECHAR READKEY();

}  // extern "C"
