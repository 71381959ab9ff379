// The STABS reader of the backtrace service: the entry layout, the entry
// types the lookup uses and the reader's state, found through the PE/COFF
// headers of the program's own executable.
#pragma once

#include <cstdint>

#include "textio/untypedfile.h"

// One debug entry, the 12-byte STABS layout.
struct TSTAB {
    std::int32_t STRPOS;  // offset of the entry's text in the string section
    std::uint8_t NTYPE;   // entry type; 0 marks an empty entry
    std::uint8_t NOTHER;
    std::uint16_t NDESC;  // for line entries: the source line number
    std::uint32_t NVALUE; // an address (text lines: offset from their function)
};
static_assert(sizeof(TSTAB) == 12, "a STABS entry is 12 bytes");

constexpr std::uint8_t N_FUNCTION = 36;
constexpr std::uint8_t N_TEXTLINE = 68;
constexpr std::uint8_t N_DATALINE = 70;
constexpr std::uint8_t N_BSSLINE = 72;
constexpr std::uint8_t N_SOURCEFILE = 100;
constexpr std::uint8_t N_INCLUDEFILE = 132;

constexpr int MAXSTABS = 40;  // entries read per block

extern std::int32_t STABCNT;
extern std::int32_t STABOFS;
extern std::int32_t STABSTROFS;
extern std::int32_t DIRLENGTH;
extern TSTAB STABS[MAXSTABS];
extern TSTAB FUNCSTAB, LINESTAB, DIRSTAB, FILESTAB;
extern std::uint32_t PROCESSADDRESS;
extern bool STABSFUNCTIONRELATIVE;

bool LOADPECOFF();
