// The lookup over the DWARF of the program's own ELF file (native build),
// read by elfutils' libdw. The library is loaded by the first lookup, not at
// start-up, and only the routines below are taken from it; its headers give
// their types, nothing of it is linked. libdw opens the file itself, by the
// name the platform reports, and reads what each lookup needs.
//
// The results are those of the instruction that holds the address, as the
// platform's symbolizers (eu-addr2line -f -i) give them:
// - the function: the innermost routine whose code holds the address, an
//   inlined one included. A routine of its own is named by the symbol that
//   holds the address (its linkage name, from a table apart from the debug
//   information, so that damaged debug information cannot give it another
//   routine's name); an inlined one, or one without a symbol, by its linkage
//   name (or that of the declaration or abstract instance it completes),
//   else its name; shown demangled;
// - the source and line: those of the line table's row for the address (of
//   several rows at one address the last), with the compilation directory in
//   front of a relative file name; for inlined code its own file and line.
//
// Debug information that cannot be read gives empty results: where the
// library cannot be loaded, the file has no readable DWARF, or a processor
// fault interrupts the lookup (the fault does not start a report of its own:
// the error being reported stays, and every later line is the address alone).
#include <elfutils/libdwfl.h>
#include <dwarf.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/platform.h"
#include "runtime/cleanup.h"
#include "runtime/errors.h"
#include "runtime/lineinfo/file.h"
#include "runtime/lineinfo/lineinfo.h"

namespace {

// The routines taken from the library.
struct Libdw {
    decltype(&dwfl_begin) begin;
    decltype(&dwfl_end) end;
    decltype(&dwfl_report_offline) report_offline;
    decltype(&dwfl_report_end) report_end;
    decltype(&dwfl_offline_section_address) offline_section_address;
    decltype(&dwfl_module_getdwarf) module_getdwarf;
    decltype(&dwfl_module_getelf) module_getelf;
    decltype(&dwarf_addrdie) addrdie;
    decltype(&dwarf_get_units) get_units;
    decltype(&dwarf_cu_info) cu_info;
    decltype(&dwarf_haspc) haspc;
    decltype(&dwarf_ranges) ranges;
    decltype(&dwarf_tag) tag;
    decltype(&dwarf_child) child;
    decltype(&dwarf_siblingof) siblingof;
    decltype(&dwarf_attr) attr;
    decltype(&dwarf_attr_integrate) attr_integrate;
    decltype(&dwarf_formstring) formstring;
    decltype(&dwarf_getsrclines) getsrclines;
    decltype(&dwarf_onesrcline) onesrcline;
    decltype(&dwarf_lineaddr) lineaddr;
    decltype(&dwarf_lineendsequence) lineendsequence;
    decltype(&dwarf_linesrc) linesrc;
    decltype(&dwarf_lineno) lineno;
    // libelf's, found through libdw, which needs it.
    decltype(&elf_nextscn) nextscn;
    decltype(&gelf_getshdr) getshdr;
    decltype(&elf_getdata) getdata;
    decltype(&gelf_getsym) getsym;
    decltype(&elf_strptr) strptr;
};

Libdw dw;
bool loaded = false;
// Set for good when loading failed or a lookup was interrupted by a fault:
// the library is not asked again.
bool unusable = false;
Dwfl* session = nullptr;
Dwfl_Module* program = nullptr;
Dwarf* debug = nullptr;
Dwarf_Addr bias = 0;  // of the file's addresses against the running program's: 0 (not PIE)

// The file's symbol table, read by the lookups themselves: libdwfl's own
// symbol search sets up more than the few lookups of a report need.
struct SymbolTable {
    Elf* file = nullptr;
    Elf_Data* symbols = nullptr;
    std::size_t count = 0;
    std::size_t names = 0;  // the section of the symbols' names
};
SymbolTable symbol_table;

template <typename Routine>
bool take(platform::HMODULE library, const char* name, Routine& routine) {
    routine = reinterpret_cast<Routine>(platform::GetProcAddress(library, name));
    return routine != nullptr;
}

bool load_library() {
    if (loaded) return true;
    const platform::HMODULE library = platform::LoadLibraryA("libdw.so.1");
    if (library == 0) return false;
    loaded = take(library, "dwfl_begin", dw.begin) && take(library, "dwfl_end", dw.end) &&
             take(library, "dwfl_report_offline", dw.report_offline) &&
             take(library, "dwfl_report_end", dw.report_end) &&
             take(library, "dwfl_offline_section_address", dw.offline_section_address) &&
             take(library, "dwfl_module_getdwarf", dw.module_getdwarf) &&
             take(library, "dwfl_module_getelf", dw.module_getelf) &&
             take(library, "dwarf_addrdie", dw.addrdie) && take(library, "dwarf_get_units", dw.get_units) &&
             take(library, "dwarf_cu_info", dw.cu_info) &&
             take(library, "dwarf_haspc", dw.haspc) && take(library, "dwarf_ranges", dw.ranges) &&
             take(library, "dwarf_tag", dw.tag) && take(library, "dwarf_child", dw.child) &&
             take(library, "dwarf_siblingof", dw.siblingof) && take(library, "dwarf_attr", dw.attr) &&
             take(library, "dwarf_attr_integrate", dw.attr_integrate) &&
             take(library, "dwarf_formstring", dw.formstring) &&
             take(library, "dwarf_getsrclines", dw.getsrclines) &&
             take(library, "dwarf_onesrcline", dw.onesrcline) && take(library, "dwarf_lineaddr", dw.lineaddr) &&
             take(library, "dwarf_lineendsequence", dw.lineendsequence) && take(library, "dwarf_linesrc", dw.linesrc) &&
             take(library, "dwarf_lineno", dw.lineno) && take(library, "elf_nextscn", dw.nextscn) &&
             take(library, "gelf_getshdr", dw.getshdr) && take(library, "elf_getdata", dw.getdata) &&
             take(library, "gelf_getsym", dw.getsym) && take(library, "elf_strptr", dw.strptr);
    return loaded;
}

// The debug information is the program's own file's or none: no separate
// debug file is searched for (nor fetched from a server).
int no_other_file(Dwfl_Module*, void**, const char*, Dwarf_Addr, char**, Elf**) {
    return -1;
}
int no_debug_file(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word,
                  char**) {
    return -1;
}

Dwfl_Callbacks callbacks;

void end_session() {
    if (session != nullptr) dw.end(session);
    session = nullptr;
    program = nullptr;
    debug = nullptr;
    symbol_table = SymbolTable{};
}

// The symbol table of FILE, or none.
SymbolTable find_symbol_table(Elf* file) {
    for (Elf_Scn* section = dw.nextscn(file, nullptr); section != nullptr; section = dw.nextscn(file, section)) {
        GElf_Shdr header;
        if (dw.getshdr(section, &header) == nullptr || header.sh_type != SHT_SYMTAB || header.sh_entsize == 0)
            continue;
        Elf_Data* symbols = dw.getdata(section, nullptr);
        if (symbols == nullptr) return {};
        return {file, symbols, symbols->d_size / header.sh_entsize, header.sh_link};
    }
    return {};
}

bool open_session() {
    end_session();
    char name[256];
    own_executable_name(name);
    callbacks.find_elf = no_other_file;
    callbacks.find_debuginfo = no_debug_file;
    callbacks.section_address = dw.offline_section_address;
    session = dw.begin(&callbacks);
    if (session == nullptr) return false;
    program = dw.report_offline(session, "", name, -1);
    dw.report_end(session, nullptr, nullptr);
    if (program != nullptr) debug = dw.module_getdwarf(program, &bias);
    if (debug != nullptr) {
        Dwarf_Addr file_bias = 0;
        if (Elf* file = dw.module_getelf(program, &file_bias); file != nullptr && file_bias == bias)
            symbol_table = find_symbol_table(file);
        return true;
    }
    end_session();
    return false;
}

const char* attribute_text(Dwarf_Die* die, unsigned int name) {
    Dwarf_Attribute attribute;
    return dw.formstring(dw.attr_integrate(die, name, &attribute));
}

// The name the debug information gives the routine of DIE.
const char* routine_name(Dwarf_Die* die) {
    if (const char* linkage = attribute_text(die, DW_AT_linkage_name)) return linkage;
    if (const char* linkage = attribute_text(die, DW_AT_MIPS_linkage_name)) return linkage;
    return attribute_text(die, DW_AT_name);
}

// The unit whose code holds ADDR (a file address): by the address table
// where it has the unit, else by every unit's own ranges (units of some
// compilers are not in the table).
bool find_unit(Dwarf_Addr addr, Dwarf_Die& unit) {
    if (dw.addrdie(debug, addr, &unit) != nullptr && dw.haspc(&unit, addr) > 0) return true;
    Dwarf_CU* at = nullptr;
    Dwarf_CU* next = nullptr;
    Dwarf_Half version = 0;
    std::uint8_t type = 0;
    while (dw.get_units(debug, at, &next, &version, &type, &unit, nullptr) == 0) {
        if (dw.haspc(&unit, addr) > 0) return true;
        at = next;
    }
    return false;
}

bool is_routine(int tag) {
    return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine;
}

// Entries whose code lies inside their parent's: routines and the blocks
// that hold inlined code.
bool is_code_scope(int tag) {
    return is_routine(tag) || tag == DW_TAG_lexical_block || tag == DW_TAG_try_block ||
           tag == DW_TAG_catch_block;
}

// Entries that may hold routines whose code is not theirs: namespaces and
// classes, and routines and blocks with local classes (a lambda's).
bool holds_routines(int tag) {
    return tag == DW_TAG_namespace || tag == DW_TAG_class_type || tag == DW_TAG_structure_type ||
           tag == DW_TAG_union_type || tag == DW_TAG_subprogram || tag == DW_TAG_lexical_block;
}

// The walks below look at ENTRIES entries at most in all and go DEPTH deep at
// most, so that damaged debug information cannot keep them going.
struct Walk {
    Dwarf_Addr addr;
    long entries = 1000000;
};
constexpr int max_depth = 64;

// The lowest and the highest address of a routine's code.
struct Extent {
    Dwarf_Addr low = ~Dwarf_Addr{0};
    Dwarf_Addr high = 0;
};

// The extent of DIE's code; ENTRIES bounds the ranges looked at.
Extent extent_of(Dwarf_Die* die, Walk& walk) {
    Extent e;
    Dwarf_Addr base = 0, start = 0, end = 0;
    for (ptrdiff_t at = 0; (at = dw.ranges(die, at, &base, &start, &end)) > 0 && --walk.entries >= 0;) {
        e.low = std::min(e.low, start);
        e.high = std::max(e.high, end);
    }
    return e;
}

// Goes down from SCOPE through the code scopes holding the address; the
// innermost routine on the way becomes ROUTINE. Code inlined into a routine
// lies inside the routine's own: a scope reaching beyond OUTER (damaged
// debug information) is not gone into.
void descend(Dwarf_Die* scope, Walk& walk, const Extent& outer, Dwarf_Die& routine, int depth) {
    Dwarf_Die child;
    if (depth > max_depth || dw.child(scope, &child) != 0) return;
    do {
        if (--walk.entries < 0) return;
        const int tag = dw.tag(&child);
        if (is_code_scope(tag) && dw.haspc(&child, walk.addr) > 0) {
            const Extent inner = extent_of(&child, walk);
            if (inner.low < outer.low || inner.high > outer.high) return;
            if (is_routine(tag)) routine = child;
            descend(&child, walk, outer, routine, depth + 1);
            return;
        }
    } while (dw.siblingof(&child, &child) == 0);
}

// A routine holding the address among SCOPE's children, with INTO_CONTAINERS
// looked for in namespaces, classes and routines as well: some compilers put
// routines' code there (clang those of an anonymous namespace, gcc a
// lambda's that is not inlined).
bool find_routine_among(Dwarf_Die* scope, Walk& walk, Dwarf_Die& found, bool into_containers, int depth) {
    Dwarf_Die child;
    if (depth > max_depth || dw.child(scope, &child) != 0) return false;
    do {
        if (--walk.entries < 0) return false;
        const int tag = dw.tag(&child);
        if (tag == DW_TAG_subprogram && dw.haspc(&child, walk.addr) > 0) {
            found = child;
            return true;
        }
        if (into_containers && holds_routines(tag) && find_routine_among(&child, walk, found, true, depth + 1))
            return true;
    } while (dw.siblingof(&child, &child) == 0);
    return false;
}

// The unit that holds UNIT's routines: UNIT itself, or where it is the
// skeleton of a unit split off into a file of its own (-gsplit-dwarf), that
// unit where its file is found.
Dwarf_Die routines_unit(Dwarf_Die& unit) {
    std::uint8_t type = 0;
    Dwarf_Die split{};
    if (dw.cu_info(unit.cu, nullptr, &type, nullptr, &split, nullptr, nullptr, nullptr) == 0 &&
        type == DW_UT_skeleton && split.addr != nullptr)
        return split;
    return unit;
}

// The innermost routine, inlined ones included, whose code holds ADDR.
bool innermost_routine(Dwarf_Die& code_unit, Dwarf_Addr addr, Dwarf_Die& routine) {
    Dwarf_Die unit = routines_unit(code_unit);
    Walk walk{addr};
    // Most compilers put every routine with code at the unit's top.
    if (!find_routine_among(&unit, walk, routine, false, 0) && !find_routine_among(&unit, walk, routine, true, 0))
        return false;
    Dwarf_Die outer = routine;
    descend(&outer, walk, extent_of(&outer, walk), routine, 0);
    return true;
}

// How a symbol ranks where several hold an address at the same start.
int binding_rank(const GElf_Sym& symbol) {
    switch (GELF_ST_BIND(symbol.st_info)) {
    case STB_GLOBAL: return 3;
    case STB_WEAK: return 2;
    case STB_LOCAL: return 1;
    default: return 0;
    }
}

bool names_code(const GElf_Sym& symbol) {
    const int type = GELF_ST_TYPE(symbol.st_info);
    return symbol.st_shndx != SHN_UNDEF && symbol.st_size > 0 && type != STT_SECTION && type != STT_FILE &&
           type != STT_TLS;
}

// The name of the symbol whose extent holds ADDR (a file address): of
// several, the one starting nearest below it, a global one before a weak or
// local one; nil when none does.
const char* symbol_holding(Dwarf_Addr addr) {
    const SymbolTable& table = symbol_table;
    GElf_Sym best{};
    bool found = false;
    for (std::size_t i = 0; i < table.count; i++) {
        GElf_Sym symbol;
        if (dw.getsym(table.symbols, static_cast<int>(i), &symbol) == nullptr || !names_code(symbol)) continue;
        if (symbol.st_value > addr || addr - symbol.st_value >= symbol.st_size) continue;
        const bool better = !found || symbol.st_value > best.st_value ||
                            (symbol.st_value == best.st_value && binding_rank(symbol) > binding_rank(best));
        if (better) {
            best = symbol;
            found = true;
        }
    }
    return found ? dw.strptr(table.file, table.names, best.st_name) : nullptr;
}

void find_function(Dwarf_Die& unit, Dwarf_Addr addr, SHORTSTRING& FUNC) {
    Dwarf_Die routine;
    const bool found = innermost_routine(unit, addr, routine);
    // Code without a routine in the debug information is named by its
    // symbol too.
    const bool inlined = found && dw.tag(&routine) == DW_TAG_inlined_subroutine;
    const char* name = inlined ? nullptr : symbol_holding(addr);
    if (name == nullptr && found) name = routine_name(&routine);
    if (name != nullptr) set_routine_name(FUNC, name);
}

void append_text(SHORTSTRING& into, const char* text) {
    const std::size_t room = MAXTEXT - into.LENGTH;
    const std::size_t n = strnlen(text, room);
    std::memcpy(into.CHARS + into.LENGTH, text, n);
    into.LENGTH = static_cast<std::uint8_t>(into.LENGTH + n);
}

// A row of a unit's line table (sorted by address) with what the choice of
// the row holding an address needs.
struct Row {
    Dwarf_Line* line = nullptr;
    Dwarf_Addr address = 0;
    bool ends_sequence = false;
    const char* file = nullptr;
    int number = 0;
};

Dwarf_Addr row_address(Dwarf_Lines* rows, std::size_t i) {
    Dwarf_Addr address = 0;
    dw.lineaddr(dw.onesrcline(rows, i), &address);
    return address;
}

Row row_at(Dwarf_Lines* rows, std::size_t i) {
    Row row;
    row.line = dw.onesrcline(rows, i);
    dw.lineaddr(row.line, &row.address);
    dw.lineendsequence(row.line, &row.ends_sequence);
    row.file = dw.linesrc(row.line, nullptr, nullptr);
    dw.lineno(row.line, &row.number);
    return row;
}

bool same_place(const Row& a, const Row& b) {
    return a.number == b.number && a.file != nullptr && b.file != nullptr && std::strcmp(a.file, b.file) == 0;
}

// The row whose code holds ADDR: of the rows at the greatest address at or
// below it, the last one. Where a sequence ends at that address, its last row
// may stand there too (with the end's place) and hold no code. The table
// keeps each sequence's rows in their order after the ends at one address:
// that row is the first there when its sequence comes first, and the last
// when the sequence starting there comes first; only then is it passed over.
Dwarf_Line* row_holding(Dwarf_Die& unit, Dwarf_Addr addr) {
    Dwarf_Lines* rows = nullptr;
    std::size_t count = 0;
    if (dw.getsrclines(&unit, &rows, &count) != 0 || count == 0) return nullptr;
    std::size_t low = 0, high = count;  // the first row above ADDR
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (row_address(rows, middle) <= addr) low = middle + 1;
        else high = middle;
    }
    if (low == 0) return nullptr;
    const Dwarf_Addr at = row_address(rows, low - 1);
    // Rows at one address are few; damaged tables may hold any number.
    constexpr std::size_t most_rows_at_one_address = 64;
    std::size_t first = low - 1;
    while (first > 0 && low - first < most_rows_at_one_address && row_address(rows, first - 1) == at) first--;

    std::optional<Row> end, first_start, last_start, before_last;
    for (std::size_t i = first; i < low; i++) {
        const Row row = row_at(rows, i);
        if (row.ends_sequence) {
            end = row;
            continue;
        }
        if (!first_start) first_start = row;
        before_last = last_start;
        last_start = row;
    }
    if (!last_start) return nullptr;
    const bool ended_row_last = end && before_last && !same_place(*first_start, *end) && same_place(*last_start, *end);
    return ended_row_last ? before_last->line : last_start->line;
}

void find_line(Dwarf_Die& unit, Dwarf_Addr addr, SHORTSTRING& SOURCE, std::int32_t& LINE) {
    Dwarf_Line* row = row_holding(unit, addr);
    if (row == nullptr) return;
    const char* file = dw.linesrc(row, nullptr, nullptr);
    int line = 0;
    if (file == nullptr || file[0] == 0 || dw.lineno(row, &line) != 0) return;
    if (file[0] != '/') {
        Dwarf_Attribute attribute;
        const char* directory = dw.formstring(dw.attr(&unit, DW_AT_comp_dir, &attribute));
        if (directory != nullptr && directory[0] != 0) {
            append_text(SOURCE, directory);
            append_text(SOURCE, "/");
        }
    }
    append_text(SOURCE, file);
    // A line table whose arithmetic went below 1 names no line.
    LINE = line > 0 ? line : 0;
}

bool lookup(std::uintptr_t ADDR, SHORTSTRING& FUNC, SHORTSTRING& SOURCE, std::int32_t& LINE) {
    if (!debug_file_open() && !open_debug_file()) return false;
    const Dwarf_Addr addr = ADDR - bias;
    Dwarf_Die unit;
    if (!find_unit(addr, unit)) return true;
    find_function(unit, addr, FUNC);
    find_line(unit, addr, SOURCE, LINE);
    return true;
}

}  // namespace

bool load_debug_information() {
    if (unusable) return false;
    if (!load_library()) {
        unusable = true;
        return false;
    }
    return open_session();
}

bool GETLINEINFO(std::uintptr_t ADDR, SHORTSTRING& FUNC, SHORTSTRING& SOURCE, std::int32_t& LINE) {
    FUNC = SHORTSTRING{};
    SOURCE = SHORTSTRING{};
    LINE = 0;
    if (unusable) return false;

    // A fault inside the library records itself as a run-time error and
    // comes back here instead of ending the program: the error being
    // reported is put back.
    const std::uint16_t code = ERRORCODE;
    const CODEPOINTER address = ERRORADDR;
    const FRAMEPOINTER base = ERRORBASE;
    std::jmp_buf resume;
    cleanup_block block;
    block.resume = &resume;
    if (setjmp(resume) != 0) {
        ERRORCODE = code;
        ERRORADDR = address;
        ERRORBASE = base;
        unusable = true;
        session = nullptr;  // in whatever state the fault left it: not touched again
        program = nullptr;
        debug = nullptr;
        if (debug_file_open()) close_debug_file();
        FUNC = SHORTSTRING{};
        SOURCE = SHORTSTRING{};
        LINE = 0;
        return false;
    }
    push_cleanup_block(block);
    const bool found = lookup(ADDR, FUNC, SOURCE, LINE);
    pop_cleanup_block(block);
    return found;
}
