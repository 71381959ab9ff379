// The console text hand-off: at every end the program offers its console's
// whole screen buffer to a development host that may be waiting for it. A
// host announces itself by refusing a broadcast query and filling
// STARTCOMMUNICATIONREC in our memory; it then receives CONSOLEINFOREC.
//
// Both records are read (and the first written) from outside the process, so
// their layout is fixed byte for byte. On the 32-bit build TEKSTAS is the
// cell buffer's address; the 64-bit native build keeps the 4-byte field and
// stores the address's low 32 bits there (the hand-off never gets that far
// on native: no host can answer there).
#pragma once

#include <cstddef>
#include <cstdint>

#include "textio/text.h"

struct TSTARTCOMMUNICATIONREC {
    std::uint32_t ZORVID;      // the host's identifier; not read by the program
    std::uint32_t ZORVHANDLE;  // the host's window: where the data message goes
};

struct TCONSOLEINFOREC {
    std::uint32_t CURSORSAVEX;   // cursor column, 0-based
    std::uint32_t CURSORSAVEY;   // cursor row, 0-based
    std::uint32_t SCREENWIDTH;   // screen buffer width in cells
    std::uint32_t SCREENHEIGHT;  // screen buffer height in rows
    std::uint16_t ATTRIBUTES;    // the console's current attribute
    std::uint16_t RESERVED;      // zero, never written
    std::int32_t LENGTH;         // cell buffer length in 16-bit units
    std::uint32_t TEKSTAS;       // cell buffer address
};

static_assert(sizeof(TSTARTCOMMUNICATIONREC) == 8);
static_assert(offsetof(TSTARTCOMMUNICATIONREC, ZORVID) == 0);
static_assert(offsetof(TSTARTCOMMUNICATIONREC, ZORVHANDLE) == 4);

static_assert(sizeof(TCONSOLEINFOREC) == 28);
static_assert(offsetof(TCONSOLEINFOREC, CURSORSAVEX) == 0);
static_assert(offsetof(TCONSOLEINFOREC, CURSORSAVEY) == 4);
static_assert(offsetof(TCONSOLEINFOREC, SCREENWIDTH) == 8);
static_assert(offsetof(TCONSOLEINFOREC, SCREENHEIGHT) == 12);
static_assert(offsetof(TCONSOLEINFOREC, ATTRIBUTES) == 16);
static_assert(offsetof(TCONSOLEINFOREC, RESERVED) == 18);
static_assert(offsetof(TCONSOLEINFOREC, LENGTH) == 20);
static_assert(offsetof(TCONSOLEINFOREC, TEKSTAS) == 24);

extern TSTARTCOMMUNICATIONREC STARTCOMMUNICATIONREC;
extern TCONSOLEINFOREC CONSOLEINFOREC;

// Window messages of the hand-off.
constexpr std::uint32_t handoff_query = 0xC333;      // first argument: process or thread id
constexpr std::uint32_t handoff_data = 0xC334;       // second argument: &CONSOLEINFOREC
constexpr std::uint32_t handoff_query_tid = 0xC336;  // thread id, process id

void ZORVOUTPUT();
// Releases the cell buffer of the hand-off's last console capture (called by
// SYSFINAL_UNIT; the hand-off owns the buffer).
void release_console_text();

// Fills CONSOLEINFOREC and the cell buffer from the console; false when no
// console could be read.
bool GETCONSOLETEXT();

// The cell buffer as the last capture left it (for tests).
const WIDECHAR* console_text_buffer();
