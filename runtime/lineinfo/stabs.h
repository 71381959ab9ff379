// The STABS reader of the backtrace service: the entry layout, the entry
// types the lookup uses and the reader's state, found through the PE/COFF
// headers of the program's own executable; and the PE file's routine
// symbols, which name the routines the entries leave without a function
// entry and tell where the entries' routines end.
#pragma once

#include <cstdint>

#include "textio/shortstring.h"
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

// Entries read per block: every lookup reads the whole entry section, in few
// reads (each read is a system call).
constexpr int MAXSTABS = 1024;

extern std::int32_t STABCNT;
extern std::int32_t STABOFS;
extern std::int32_t STABSTROFS;
extern std::int32_t DIRLENGTH;
extern TSTAB STABS[MAXSTABS];
extern TSTAB FUNCSTAB, LINESTAB, DIRSTAB, FILESTAB;
extern std::uint32_t PROCESSADDRESS;
extern bool STABSFUNCTIONRELATIVE;

// The COFF symbol table's sections: routine symbols count in the first ones
// only.
constexpr int max_code_sections = 16;

// What the reader takes from the PE/COFF headers beside the two sections'
// offsets and the entry count, made anew by each LOADPECOFF.
struct PeLayout {
    std::int64_t string_size = 0;  // of the string section, which no text read goes beyond
    // The code sections, from the lowest start to the highest end (both 0
    // when the file names no code section).
    std::uint64_t code_start = 0;
    std::uint64_t code_end = 0;
    // The COFF symbol table: where it lies and its record count (0: none);
    // the address of each of the first sections and whether it holds code.
    std::int64_t symbols_at = 0;
    std::int64_t symbol_count = 0;
    std::uint64_t section_base[max_code_sections] = {};
    bool section_code[max_code_sections] = {};
};

bool LOADPECOFF();

// The STABS reader's names for opening the program's file with its debug
// information and closing it (open_debug_file, close_debug_file).
bool OPENSTABS();
void CLOSESTABS();

// The length of the text in the COUNT bytes at TEXT: up to its zero byte or
// its first other control character.
int text_length(const char* text, std::int64_t count);

// FUNC := a routine's name as the debug entries or symbols hold it (zero
// ended, changed in place): without a stdcall routine's argument size
// ("@4"), which is no part of its name in the source; then demangled.
void set_debug_name(SHORTSTRING& FUNC, char* name);

// The routine symbols around an address, from the COFF symbol table that
// LAYOUT names (runtime/lineinfo/pe_symbols.cpp): the nearest start at or
// below it (and its name), the one before that (0 if none) and the nearest
// above.
struct RoutineSymbols {
    bool found = false;
    std::uint64_t below = 0;
    std::uint64_t before_below = 0;
    std::uint64_t above = UINT64_MAX;
    std::uint8_t name[8] = {};  // the record's name field
};
RoutineSymbols routine_symbols_around(const PeLayout& layout, std::uint64_t ADDR);
// FUNC := the name of the routine symbol at or below the address.
void set_symbol_name(SHORTSTRING& FUNC, const PeLayout& layout, const RoutineSymbols& symbols);
