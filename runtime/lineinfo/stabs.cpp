// The lookup over the STABS sections of the program's own PE file. The entry
// section is read block by block at each lookup and never held whole; the
// file stays open after the first lookup.
//
// The place of an address is found as the platform's symbolizer finds it:
// the routine is the function entry nearest at or below the address, if the
// address lies before that routine's end (the next function entry anywhere in
// the section, the end of the routine's unit when the routine lies inside its
// unit's code, the end of the code section); the line is the last of the
// routine's line entries at or below the address (of several at one address
// the last), and the file the one in force at that line entry. Where the PE
// file has its symbol table, the routine symbols bound the routines too, and
// name a routine the entries leave without a function entry of its own (the
// compiler's clones of lambdas and of member functions of local classes,
// whose line entries follow those of the routine before them, counted from
// their own start). STABS says nothing of inlining: a line entry in another
// file than the routine's own (its first line entry's) lies in code inlined
// from there, and is named by its file and line alone, without the routine
// around it.
#include "runtime/lineinfo/stabs.h"

#include <cstring>

#include "runtime/lineinfo/lineinfo.h"
#include "runtime/lineinfo/file.h"

std::int32_t STABCNT = 0;
std::int32_t STABOFS = 0;
std::int32_t STABSTROFS = 0;
std::int32_t DIRLENGTH = 0;
TSTAB STABS[MAXSTABS] = {};
TSTAB FUNCSTAB = {}, LINESTAB = {}, DIRSTAB = {}, FILESTAB = {};
std::uint32_t PROCESSADDRESS = 0;
bool STABSFUNCTIONRELATIVE = true;

namespace {

PeLayout layout;

constexpr std::uint32_t pe_signature = 17744;  // "PE" and two zero bytes
constexpr int dos_header_size = 64;
constexpr int pe_headers_size = 248;  // signature, file header, PE32 optional header
constexpr int section_header_size = 40;
constexpr std::uint32_t section_holds_code = 0x20;

std::uint32_t u32_at(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

std::uint16_t u16_at(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Reads the zero-ended text at offset AT of the string section into DEST, at
// most ROOM bytes and never beyond the section; returns its length. Names
// and paths hold no control characters: a damaged text ends at the first,
// so that it cannot break the report's lines.
int read_text(std::int32_t at, char* dest, int room) {
    if (at < 0 || at >= layout.string_size || room <= 0)
        return 0;
    const std::int64_t left = layout.string_size - at;
    debug_file_seek(std::int64_t{STABSTROFS} + at);
    const std::int64_t got = debug_file_read_some(dest, left < room ? left : room);
    return text_length(dest, got);
}

// All 256 bytes to zero.
void clear_all(SHORTSTRING& S) {
    S = SHORTSTRING{};
}

// Offset 0 of the string section is the empty text: a source entry there
// ends its unit, a function entry there ends its function.
bool names_nothing(const TSTAB& entry) {
    return entry.STRPOS == 0;
}

bool is_absolute(const char* path, int length) {
    return (length > 0 && (path[0] == '/' || path[0] == '\\')) || (length > 1 && path[1] == ':');
}

// A place among a routine's line entries: the last entry at or below the
// address, the file in force there, and the routine's own file (that of its
// first line entry).
struct Place {
    bool has_line = false;
    TSTAB line{}, file{}, own_file{};
    bool opened = false;  // the first line entry was seen
    bool done = false;    // a line entry beyond the address was seen
};

// What one lookup gathers in its pass over the entries. ORPHAN_START is the
// start of the routine symbol at or below the address (0 if none): the line
// entries that follow a function's own without an entry of their own are
// counted from there.
class PlaceScan {
public:
    PlaceScan(std::uint64_t addr, std::uint64_t orphan_start) : addr_(addr), orphan_start_(orphan_start) {}

    void take(const TSTAB& entry) {
        switch (entry.NTYPE) {
        case N_SOURCEFILE: source(entry); break;
        case N_INCLUDEFILE:
            current_file_ = entry;
            file_start_ = entry.NVALUE;
            file_since_line_ = true;
            break;
        case N_FUNCTION: function(entry); break;
        case N_TEXTLINE: text_line(entry); break;
        case N_DATALINE:
        case N_BSSLINE:
            if (in_routine_ && group_ == 0)
                line(entry, entry.NVALUE, routine_place, routine.NVALUE);
            break;
        default: break;
        }
        previous_named_source_ = entry.NTYPE == N_SOURCEFILE && !names_nothing(entry);
    }

    // Whether a function entry's routine covers the address; else whether a
    // unit's code does.
    bool found_routine() const { return found_ && addr_ < routine_end(); }
    bool found_unit() const { return unit_hit_; }

    TSTAB routine{}, routine_dir{};
    Place routine_place, orphan_place;  // the routine's own lines; the first group after them
    TSTAB unit_dir_hit{}, unit_file_hit{};

private:
    void source(const TSTAB& entry) {
        in_routine_ = false;
        function_start_ = 0;
        if (names_nothing(entry)) {  // the end of the unit
            end_unit(entry.NVALUE);
            return;
        }
        if (previous_named_source_) {
            // Two in a row name a directory and then a file.
            unit_dir_ = unit_file_;
        } else {
            if (in_unit_)
                end_unit(entry.NVALUE);
            unit_dir_ = {};
            unit_start_ = entry.NVALUE;
            in_unit_ = true;
            ++unit_number_;
        }
        unit_file_ = entry;
        current_file_ = entry;
        file_since_line_ = false;
    }

    void end_unit(std::uint32_t end) {
        if (!in_unit_)
            return;
        if (unit_start_ <= addr_ && addr_ < end) {
            unit_hit_ = true;
            unit_dir_hit = unit_dir_;
            unit_file_hit = unit_file_;
        }
        // A routine inside its unit's code ends with it; one the compiler
        // placed elsewhere (start-up and cold code) does not.
        if (found_ && routine_unit_ == unit_number_ && unit_start_ <= routine.NVALUE && routine.NVALUE < end &&
            end < cap_)
            cap_ = end;
        in_unit_ = false;
        current_file_ = {};
    }

    void function(const TSTAB& entry) {
        in_routine_ = false;
        if (names_nothing(entry)) {  // the end of a function: its size
            if (found_ && function_start_ == routine.NVALUE && routine_unit_ == unit_number_) {
                const std::uint64_t end = std::uint64_t{function_start_} + entry.NVALUE;
                if (end < cap_)
                    cap_ = end;
            }
            return;
        }
        function_start_ = entry.NVALUE;
        group_ = 0;
        seen_line_ = false;
        last_offset_ = 0;
        if (entry.NVALUE > addr_) {
            if (entry.NVALUE < next_above_)
                next_above_ = entry.NVALUE;
            return;
        }
        if (found_ && entry.NVALUE <= routine.NVALUE)
            return;
        found_ = true;
        routine = entry;
        routine_dir = unit_dir_;
        routine_unit_ = unit_number_;
        routine_place = {};
        routine_place.file = current_file_;
        routine_place.own_file = current_file_;
        orphan_place = {};
        in_routine_ = true;
        cap_ = UINT64_MAX;
    }

    void text_line(const TSTAB& entry) {
        // Offsets rise within a routine's lines. One below the last, or below
        // where the file entry since then says the code goes on, starts the
        // lines of a routine that has no function entry of its own.
        const std::uint64_t at = std::uint64_t{function_start_} + entry.NVALUE;
        if (seen_line_ && (entry.NVALUE < last_offset_ || (file_since_line_ && at < file_start_)))
            ++group_;
        seen_line_ = true;
        file_since_line_ = false;
        last_offset_ = entry.NVALUE;
        if (!STABSFUNCTIONRELATIVE) {
            if (in_routine_ && group_ == 0)
                line(entry, entry.NVALUE, routine_place, routine.NVALUE);
            return;
        }
        if (!in_routine_)
            return;
        if (group_ == 0)
            line(entry, at, routine_place, routine.NVALUE);
        else if (group_ == 1 && orphan_start_ > routine.NVALUE)
            line(entry, orphan_start_ + entry.NVALUE, orphan_place, orphan_start_);
    }

    void line(const TSTAB& entry, std::uint64_t at, Place& place, std::uint64_t start) {
        if (place.done)
            return;
        if (!place.opened) {
            place.opened = true;
            place.own_file = current_file_;
            place.file = current_file_;
        }
        if (at > addr_) {
            // The first line entry beyond the address ends the search.
            place.done = true;
            return;
        }
        if (at < start)
            return;
        place.line = entry;
        place.file = current_file_;
        place.has_line = true;
    }

    // The next function above the address, or an earlier end of the routine
    // itself.
    std::uint64_t routine_end() const { return cap_ < next_above_ ? cap_ : next_above_; }

    std::uint64_t addr_;
    std::uint64_t orphan_start_;
    bool found_ = false;
    std::uint64_t cap_ = UINT64_MAX;
    std::uint64_t next_above_ = UINT64_MAX;
    int routine_unit_ = 0;
    bool in_routine_ = false;
    std::uint32_t function_start_ = 0;
    int group_ = 0;  // 0: the function's own lines; 1, 2, ...: groups after them
    bool seen_line_ = false;
    std::uint32_t last_offset_ = 0;

    int unit_number_ = 0;
    bool in_unit_ = false;
    std::uint32_t unit_start_ = 0;
    TSTAB unit_dir_{}, unit_file_{}, current_file_{};
    std::uint32_t file_start_ = 0;  // where the last included-file entry says its code starts
    bool file_since_line_ = false;
    bool previous_named_source_ = false;
    bool unit_hit_ = false;
};

// SOURCE := the name of the file entry FILE, behind the unit's directory
// entry DIR unless the name is absolute; at most MAXTEXT characters.
void set_source(SHORTSTRING& SOURCE, const TSTAB& dir, const TSTAB& file) {
    char name[MAXTEXT + 1];
    const int n = read_text(file.STRPOS, name, MAXTEXT);
    DIRLENGTH = 0;
    if (dir.NTYPE != 0 && !is_absolute(name, n)) {
        DIRSTAB = dir;
        DIRLENGTH = read_text(dir.STRPOS, SOURCE.CHARS, MAXTEXT);
    }
    const int room = MAXTEXT - DIRLENGTH;
    const int kept = n < room ? n : room;
    std::memcpy(SOURCE.CHARS + DIRLENGTH, name, static_cast<std::size_t>(kept));
    SOURCE.LENGTH = static_cast<std::uint8_t>(DIRLENGTH + kept);
}

bool same_text(const TSTAB& a, const TSTAB& b) {
    if (a.STRPOS == b.STRPOS)
        return true;
    char first[MAXTEXT + 1], second[MAXTEXT + 1];
    const int n = read_text(a.STRPOS, first, MAXTEXT);
    const int m = read_text(b.STRPOS, second, MAXTEXT);
    return n == m && std::memcmp(first, second, static_cast<std::size_t>(n)) == 0;
}

// A place in another file than its routine's own: code inlined from there.
bool inlined_from_elsewhere(const Place& place) {
    return place.has_line && place.own_file.NTYPE != 0 && place.file.NTYPE != 0 &&
           !same_text(place.own_file, place.file);
}

// The text before the colon is the routine's name.
void set_function(SHORTSTRING& FUNC, const TSTAB& function) {
    char name[MAXTEXT + 1];
    int n = read_text(function.STRPOS, name, MAXTEXT);
    const void* colon = std::memchr(name, ':', static_cast<std::size_t>(n));
    if (colon != nullptr)
        n = static_cast<int>(static_cast<const char*>(colon) - name);
    name[n] = 0;
    set_debug_name(FUNC, name);
}

void clear_best_entries() {
    FUNCSTAB = {};
    FILESTAB = {};
    DIRSTAB = {};
    LINESTAB = {};
    DIRLENGTH = 0;
}

// An address outside the code (a system library's) is no routine's here.
bool in_code(std::uint64_t ADDR) {
    return layout.code_end == 0 || (layout.code_start <= ADDR && ADDR < layout.code_end);
}

// The nearest function above the address may lie anywhere in the section:
// every lookup reads all of it, and no more than the file holds.
void scan_all_entries(PlaceScan& scan) {
    debug_file_seek(STABOFS);
    std::int32_t STABSLEFT = STABCNT;
    while (STABSLEFT > 0) {
        std::int64_t want = STABSLEFT < MAXSTABS ? STABSLEFT : MAXSTABS;
        const std::int64_t got = debug_file_read_some(STABS, want * std::int64_t{sizeof(TSTAB)});
        auto STABSCNT = static_cast<std::int32_t>(got / std::int64_t{sizeof(TSTAB)});
        // A file that ends before its entry count ends the scan.
        if (STABSCNT == 0)
            break;
        for (int i = 0; i < STABSCNT; i++)
            scan.take(STABS[i]);
        STABSLEFT -= STABSCNT;
    }
}

// The lookup's three results.
struct Results {
    SHORTSTRING& FUNC;
    SHORTSTRING& SOURCE;
    std::int32_t& LINE;
};

void take_line(const Place& place, const Results& results) {
    LINESTAB = place.line;
    results.LINE = LINESTAB.NDESC;
}

// A routine symbol between the function entry and the address: the address
// lies in a routine the entries give no function entry.
bool in_symbol_routine(const PlaceScan& scan, const RoutineSymbols& symbols) {
    return symbols.found && (!scan.found_routine() || symbols.below > scan.routine.NVALUE);
}

// Such a routine is named by its symbol; its lines are the group after the
// function entry's own when no other routine lies between the two.
void take_symbol_routine(const PlaceScan& scan, const RoutineSymbols& symbols, const Results& results) {
    const bool next_to_entry = scan.found_routine() && symbols.before_below <= scan.routine.NVALUE;
    const Place& place = scan.orphan_place;
    if (!next_to_entry || !place.has_line) {
        set_symbol_name(results.FUNC, layout, symbols);
        return;
    }
    take_line(place, results);
    FILESTAB = place.file;
    set_source(results.SOURCE, scan.routine_dir, FILESTAB);
    if (!inlined_from_elsewhere(place))
        set_symbol_name(results.FUNC, layout, symbols);
}

void take_entry_routine(const PlaceScan& scan, const Results& results) {
    const Place& place = scan.routine_place;
    FUNCSTAB = scan.routine;
    FILESTAB = place.file;
    if (place.has_line)
        take_line(place, results);
    if (FILESTAB.NTYPE != 0)
        set_source(results.SOURCE, scan.routine_dir, FILESTAB);
    // Code inlined from another file: its place without the routine around
    // it.
    if (!inlined_from_elsewhere(place))
        set_function(results.FUNC, FUNCSTAB);
}

// An address in a unit's code outside its routines: the unit's file alone.
void take_unit(const PlaceScan& scan, const Results& results) {
    FILESTAB = scan.unit_file_hit;
    set_source(results.SOURCE, scan.unit_dir_hit, FILESTAB);
}

}  // namespace

int text_length(const char* text, std::int64_t count) {
    int n = 0;
    while (n < count && static_cast<unsigned char>(text[n]) >= 32)
        ++n;
    return n;
}

void set_debug_name(SHORTSTRING& FUNC, char* name) {
    int n = static_cast<int>(std::strlen(name));
    int digits = n;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    if (digits < n && digits > 1 && name[digits - 1] == '@')
        name[digits - 1] = 0;
    set_routine_name(FUNC, name);
}

bool LOADPECOFF() {
    PROCESSADDRESS = 0;
    STABOFS = -1;
    STABSTROFS = -1;
    layout = {};

    std::int64_t size = debug_file_size();
    if (size < dos_header_size)
        return false;

    std::uint8_t dos[dos_header_size];
    debug_file_read(dos, dos_header_size);
    debug_file_seek(static_cast<std::int32_t>(u32_at(dos + 60)));

    std::uint8_t pe[pe_headers_size];
    debug_file_read(pe, pe_headers_size);
    if (u32_at(pe) != pe_signature)
        return false;
    const std::uint64_t image_base = u32_at(pe + 24 + 28);
    layout.symbols_at = u32_at(pe + 12);
    layout.symbol_count = layout.symbols_at != 0 ? u32_at(pe + 16) : 0;

    int sections = u16_at(pe + 6);
    for (int i = 0; i < sections; i++) {
        std::uint8_t header[section_header_size];
        debug_file_read(header, section_header_size);
        const std::uint8_t* name = header;
        if (name[1] == 's' && name[2] == 't' && name[4] == 'b') {
            if (name[5] == 's' && name[6] == 't') {
                STABSTROFS = static_cast<std::int32_t>(u32_at(header + 20));
                layout.string_size = u32_at(header + 16);
            } else {
                STABOFS = static_cast<std::int32_t>(u32_at(header + 20));
                STABCNT = static_cast<std::int32_t>(u32_at(header + 16) / sizeof(TSTAB));
            }
        }
        const std::uint64_t start = image_base + u32_at(header + 12);
        const bool code = (u32_at(header + 36) & section_holds_code) != 0;
        if (i < max_code_sections) {
            layout.section_base[i] = start;
            layout.section_code[i] = code;
        }
        if (code) {
            // The code the entries can speak of: from the lowest code section
            // to the end of the highest.
            const std::uint64_t end = start + u32_at(header + 8);
            if (layout.code_end == 0 || start < layout.code_start)
                layout.code_start = start;
            if (end > layout.code_end)
                layout.code_end = end;
        }
    }
    return STABOFS != -1 && STABSTROFS != -1;
}

bool load_debug_information() { return LOADPECOFF(); }

bool OPENSTABS() { return open_debug_file(); }

void CLOSESTABS() { close_debug_file(); }

bool GETLINEINFO(std::uintptr_t ADDR, SHORTSTRING& FUNC, SHORTSTRING& SOURCE, std::int32_t& LINE) {
    clear_all(FUNC);
    clear_all(SOURCE);
    LINE = 0;
    if (!debug_file_open() && !OPENSTABS())
        return false;

    ADDR -= PROCESSADDRESS;
    clear_best_entries();
    if (!in_code(ADDR))
        return true;

    // The routine symbols first: the line entries of a routine without a
    // function entry are counted from its symbol's start.
    const RoutineSymbols symbols = routine_symbols_around(layout, ADDR);
    PlaceScan scan(ADDR, symbols.found ? symbols.below : 0);
    scan_all_entries(scan);

    const Results results{FUNC, SOURCE, LINE};
    if (in_symbol_routine(scan, symbols))
        take_symbol_routine(scan, symbols, results);
    else if (scan.found_routine())
        take_entry_routine(scan, results);
    else if (scan.found_unit())
        take_unit(scan, results);
    return true;
}
