// The lookup over the DWARF of the program's own ELF file (native build),
// read through the reader's file as the lookup goes: the section headers
// when the file is opened; at each lookup the address table, the entries of
// the one unit that holds the address, its abbreviations and its line
// table. The file stays open after the first lookup.
//
// The results follow the choice rules of the STABS reader:
// - the function: the subprogram of the address's compilation unit whose
//   start (of any of its address ranges) is the nearest at or below the
//   address, among the unit's own, its namespaces' and its classes'
//   subprograms (not those inside function bodies); its linkage name where it
//   or the declaration it completes has one (as STABS names C++ functions),
//   else the symbol table's name at its start (routines of internal linkage
//   carry no linkage name), else its name; shown demangled;
// - the source: the file of the nearest line-table row at or below the address,
//   with the compilation directory in front of a relative name;
// - the line: the row nearest strictly below the address among the rows of
//   that file's stretch of the table that do not lie before the function's
//   start, or 0.
// Of several rows at one address only the last counts: the others describe
// no code.
#include <utility>
#include <vector>

#include "runtime/lineinfo/lineinfo.h"
#include "runtime/lineinfo/dwarf.h"
#include "runtime/lineinfo/file.h"

namespace {

// DW_TAG_*, DW_AT_* and the other constants the lookup reads.
enum : std::uint64_t {
    TAG_CLASS = 0x02, TAG_STRUCTURE = 0x13, TAG_UNION = 0x17, TAG_COMPILE_UNIT = 0x11,
    TAG_SUBPROGRAM = 0x2e, TAG_NAMESPACE = 0x39, TAG_PARTIAL_UNIT = 0x3c,
    AT_SIBLING = 0x01, AT_NAME = 0x03, AT_STMT_LIST = 0x10, AT_LOW_PC = 0x11, AT_HIGH_PC = 0x12,
    AT_COMP_DIR = 0x1b, AT_ABSTRACT_ORIGIN = 0x31, AT_SPECIFICATION = 0x47, AT_RANGES = 0x55,
    AT_LINKAGE_NAME = 0x6e, AT_MIPS_LINKAGE_NAME = 0x2007,
    FORM_ADDR = 0x01,
};
enum : std::uint8_t {
    RLE_END_OF_LIST = 0, RLE_BASE_ADDRESSX = 1, RLE_STARTX_ENDX = 2, RLE_STARTX_LENGTH = 3,
    RLE_OFFSET_PAIR = 4, RLE_BASE_ADDRESS = 5, RLE_START_END = 6, RLE_START_LENGTH = 7,
};
constexpr std::uint8_t STT_FUNC = 2;
constexpr std::uint32_t DWARF64_MARK = 0xFFFFFFFF;
constexpr int MAX_REFERENCE_DEPTH = 8;

struct AttributeForm {
    std::uint64_t name;
    std::uint64_t form;
    std::int64_t implicit_const;
};

struct Abbreviation {
    std::uint64_t tag = 0;
    bool children = false;
    std::vector<AttributeForm> attributes;
};

struct Unit {
    std::int64_t offset = 0;  // of its header in .debug_info
    std::int64_t end = 0;     // of the next unit
    std::int64_t first_entry = 0;
    FormContext context;
    std::vector<Abbreviation> abbreviations;  // by code; code 0 unused
};

// What the lookup takes from one entry.
struct Entry {
    std::int64_t offset = 0;
    std::uint64_t tag = 0;  // 0: the null entry that ends a list of children
    bool children = false;
    bool has_low_pc = false, has_high_pc = false, high_pc_is_length = false;
    std::uint64_t low_pc = 0, high_pc = 0;
    bool has_ranges = false;
    std::uint64_t ranges = 0;
    FormValue name, linkage_name, comp_dir, reference;
    bool has_stmt_list = false;
    std::uint64_t stmt_list = 0;
    std::int64_t sibling = 0;  // 0: none
};

// The unit that holds ADDR by the address table; its offset or -1.
std::int64_t unit_of_address(std::uint64_t addr) {
    SectionCursor at(DEBUG_SECTIONS.aranges, 0);
    while (!at.at_end() && !at.bad()) {
        const std::int64_t set = at.position();
        const std::uint32_t length = at.u32();
        if (length == DWARF64_MARK || length == 0)
            return -1;
        const std::int64_t next = set + 4 + length;
        at.u16();  // version
        const std::uint32_t unit = at.u32();
        const int address_size = at.u8();
        at.u8();  // segment selector size
        if (address_size != 4 && address_size != 8)
            return -1;
        // The pairs start at a multiple of their size from the set's start.
        const int pair = 2 * address_size;
        at.seek(set + (at.position() - set + pair - 1) / pair * pair);
        while (at.position() < next && !at.bad()) {
            const std::uint64_t start = at.unsigned_of_size(address_size);
            const std::uint64_t size = at.unsigned_of_size(address_size);
            if (start == 0 && size == 0)
                break;
            if (start <= addr && addr - start < size)
                return unit;
        }
        at.seek(next);
    }
    return -1;
}

bool read_abbreviations(std::uint64_t offset, std::vector<Abbreviation>& table) {
    SectionCursor at(DEBUG_SECTIONS.abbrev, static_cast<std::int64_t>(offset));
    for (;;) {
        const std::uint64_t code = at.uleb();
        if (code == 0 || at.bad())
            return !at.bad();
        Abbreviation a;
        a.tag = at.uleb();
        a.children = at.u8() != 0;
        for (;;) {
            const std::uint64_t name = at.uleb();
            const std::uint64_t form = at.uleb();
            if ((name == 0 && form == 0) || at.bad())
                break;
            const std::int64_t implicit = form == 0x21 ? at.sleb() : 0;
            a.attributes.push_back({name, form, implicit});
        }
        // Codes are small and dense as compilers number them.
        if (code > 65535)
            return false;
        if (table.size() <= code)
            table.resize(code + 1);
        table[code] = std::move(a);
    }
}

bool read_unit(std::int64_t offset, Unit& unit) {
    SectionCursor at(DEBUG_SECTIONS.info, offset);
    const std::uint32_t length = at.u32();
    if (length == DWARF64_MARK || at.bad())
        return false;
    unit.offset = offset;
    unit.end = offset + 4 + length;
    unit.context.version = at.u16();
    std::uint64_t abbreviations = 0;
    if (unit.context.version >= 5) {
        const std::uint8_t type = at.u8();
        unit.context.address_size = at.u8();
        abbreviations = at.u32();
        if (type != 1 && type != 3)  // a compile or partial unit
            return false;
    } else {
        abbreviations = at.u32();
        unit.context.address_size = at.u8();
    }
    unit.first_entry = at.position();
    if (at.bad() || unit.context.version < 2 || unit.context.version > 5)
        return false;
    return read_abbreviations(abbreviations, unit.abbreviations);
}

bool read_entry(SectionCursor& at, const Unit& unit, Entry& entry) {
    entry = Entry{};
    entry.offset = at.position();
    const std::uint64_t code = at.uleb();
    if (code == 0)
        return !at.bad();
    if (code >= unit.abbreviations.size() || unit.abbreviations[code].tag == 0)
        return false;
    const Abbreviation& a = unit.abbreviations[code];
    entry.tag = a.tag;
    entry.children = a.children;
    for (const AttributeForm& attribute : a.attributes) {
        FormValue value;
        if (!read_form(at, attribute.form, attribute.implicit_const, unit.context, value))
            return false;
        switch (attribute.name) {
        case AT_NAME: entry.name = std::move(value); break;
        case AT_LINKAGE_NAME: case AT_MIPS_LINKAGE_NAME: entry.linkage_name = std::move(value); break;
        case AT_COMP_DIR: entry.comp_dir = std::move(value); break;
        case AT_SPECIFICATION: case AT_ABSTRACT_ORIGIN: entry.reference = value; break;
        case AT_LOW_PC:
            entry.has_low_pc = true;
            entry.low_pc = value.number;
            break;
        case AT_HIGH_PC:
            entry.has_high_pc = true;
            entry.high_pc = value.number;
            entry.high_pc_is_length = attribute.form != FORM_ADDR;
            break;
        case AT_RANGES:
            entry.has_ranges = value.kind == FormValue::constant;
            entry.ranges = value.number;
            break;
        case AT_STMT_LIST:
            entry.has_stmt_list = true;
            entry.stmt_list = value.number;
            break;
        case AT_SIBLING:
            if (value.kind == FormValue::unit_reference)
                entry.sibling = unit.offset + static_cast<std::int64_t>(value.number);
            break;
        default: break;
        }
    }
    return !at.bad();
}

struct NearestFunction {
    bool found = false;
    std::uint64_t start = 0;
    Entry entry;
};

void consider(std::uint64_t start, std::uint64_t addr, const Entry& entry, NearestFunction& best) {
    if (start <= addr && (!best.found || start > best.start)) {
        best.found = true;
        best.start = start;
        best.entry = entry;
    }
}

// The starts of every address range of a subprogram; BASE is the unit's
// base address.
void consider_ranges(const Entry& entry, const Unit& unit, std::uint64_t base, std::uint64_t addr,
                     NearestFunction& best) {
    if (entry.has_low_pc && entry.has_high_pc) {
        consider(entry.low_pc, addr, entry, best);
        return;
    }
    if (!entry.has_ranges)
        return;
    const int size = unit.context.address_size;
    if (unit.context.version < 5) {
        SectionCursor at(DEBUG_SECTIONS.ranges, static_cast<std::int64_t>(entry.ranges));
        const std::uint64_t selection = size == 4 ? 0xFFFFFFFFu : ~std::uint64_t{0};
        while (!at.bad()) {
            const std::uint64_t start = at.unsigned_of_size(size);
            const std::uint64_t end = at.unsigned_of_size(size);
            if (at.bad() || (start == 0 && end == 0))
                break;
            if (start == selection)
                base = end;
            else if (start != end)
                consider(base + start, addr, entry, best);
        }
        return;
    }
    SectionCursor at(DEBUG_SECTIONS.rnglists, static_cast<std::int64_t>(entry.ranges));
    while (!at.bad()) {
        switch (at.u8()) {
        case RLE_END_OF_LIST: return;
        case RLE_BASE_ADDRESSX: at.uleb(); break;  // indexed addresses are not read
        case RLE_STARTX_ENDX: case RLE_STARTX_LENGTH: at.uleb(); at.uleb(); break;
        case RLE_OFFSET_PAIR: {
            const std::uint64_t start = at.uleb();
            const std::uint64_t end = at.uleb();
            if (start != end)
                consider(base + start, addr, entry, best);
            break;
        }
        case RLE_BASE_ADDRESS: base = at.unsigned_of_size(size); break;
        case RLE_START_END: {
            const std::uint64_t start = at.unsigned_of_size(size);
            const std::uint64_t end = at.unsigned_of_size(size);
            if (start != end)
                consider(start, addr, entry, best);
            break;
        }
        case RLE_START_LENGTH: {
            const std::uint64_t start = at.unsigned_of_size(size);
            if (at.uleb() != 0)
                consider(start, addr, entry, best);
            break;
        }
        default: return;
        }
    }
}

bool is_scope(std::uint64_t tag) {
    return tag == TAG_NAMESPACE || tag == TAG_CLASS || tag == TAG_STRUCTURE || tag == TAG_UNION;
}

// Every subprogram with code among the unit's entries, going into namespaces
// and classes but not into function bodies (their siblings are skipped to
// where the entry says, else read through).
void find_function(const Unit& unit, const Entry& unit_entry, std::uint64_t addr, NearestFunction& best) {
    SectionCursor at(DEBUG_SECTIONS.info, 0);
    at.seek(unit_entry.offset);
    Entry entry;
    if (!read_entry(at, unit, entry) || !entry.children)
        return;
    const std::uint64_t base = unit_entry.low_pc;
    std::vector<bool> scopes{true};  // per open list of children: whether it is looked into
    while (!scopes.empty() && at.position() < unit.end) {
        if (!read_entry(at, unit, entry))
            return;
        if (entry.tag == 0) {
            scopes.pop_back();
            continue;
        }
        const bool looked_into = scopes.back();
        if (looked_into && entry.tag == TAG_SUBPROGRAM)
            consider_ranges(entry, unit, base, addr, best);
        if (!entry.children)
            continue;
        const bool look_into = looked_into && is_scope(entry.tag);
        if (!look_into && entry.sibling > at.position() && entry.sibling <= unit.end)
            at.seek(entry.sibling);
        else
            scopes.push_back(look_into);
    }
}

// The entry at OFFSET of .debug_info, when it lies in UNIT.
bool entry_at(const Unit& unit, std::int64_t offset, Entry& entry) {
    if (offset < unit.first_entry || offset >= unit.end)
        return false;
    SectionCursor at(DEBUG_SECTIONS.info, offset);
    return read_entry(at, unit, entry) && entry.tag != 0;
}

// An attribute of ENTRY, or of the declaration or abstract instance it
// completes.
template <typename Take>
std::string integrated_text(const Unit& unit, Entry entry, Take take) {
    for (int depth = 0; depth < MAX_REFERENCE_DEPTH; depth++) {
        std::string text = form_text(take(entry));
        if (!text.empty())
            return text;
        std::int64_t next = 0;
        if (entry.reference.kind == FormValue::unit_reference)
            next = unit.offset + static_cast<std::int64_t>(entry.reference.number);
        else if (entry.reference.kind == FormValue::info_reference)
            next = static_cast<std::int64_t>(entry.reference.number);
        else
            return {};
        if (!entry_at(unit, next, entry))
            return {};
    }
    return {};
}

// The name of the routine whose code starts at START in the symbol table,
// read in blocks.
std::string symbol_at(std::uint64_t start) {
    constexpr int SYMBOL_SIZE = 24;
    const ElfSection& symbols = DEBUG_SECTIONS.symtab;
    SectionCursor at(symbols, 0);
    for (std::int64_t i = 0; i + SYMBOL_SIZE <= symbols.size && !at.bad(); i += SYMBOL_SIZE) {
        at.seek(i);
        const std::uint32_t name = at.u32();
        const std::uint8_t info = at.u8();
        at.skip(3);  // other, section index
        const std::uint64_t value = at.u64();
        if ((info & 0xF) == STT_FUNC && value == start && name != 0)
            return section_text(DEBUG_SECTIONS.strtab, name);
    }
    return {};
}

std::string function_name(const Unit& unit, const NearestFunction& function) {
    std::string name = integrated_text(unit, function.entry, [](const Entry& e) { return e.linkage_name; });
    if (name.empty())
        name = symbol_at(function.start);
    if (name.empty())
        name = integrated_text(unit, function.entry, [](const Entry& e) { return e.name; });
    return name;
}

}  // namespace

bool load_debug_information() { return load_elf_sections(); }

bool GETLINEINFO(std::uintptr_t ADDR, SHORTSTRING& FUNC, SHORTSTRING& SOURCE, std::int32_t& LINE) {
    FUNC = SHORTSTRING{};
    SOURCE = SHORTSTRING{};
    LINE = 0;
    if (!debug_file_open() && !OPENSTABS())
        return false;

    const std::int64_t offset = unit_of_address(ADDR);
    Unit unit;
    Entry unit_entry;
    if (offset < 0 || !read_unit(offset, unit) || !entry_at(unit, unit.first_entry, unit_entry) ||
        (unit_entry.tag != TAG_COMPILE_UNIT && unit_entry.tag != TAG_PARTIAL_UNIT))
        return true;

    NearestFunction function;
    find_function(unit, unit_entry, ADDR, function);
    if (function.found) {
        const std::string name = function_name(unit, function);
        if (!name.empty())
            set_routine_name(FUNC, name.c_str());
    }
    if (unit_entry.has_stmt_list)
        find_line(unit_entry.stmt_list, form_text(unit_entry.comp_dir), unit.context.address_size, ADDR,
                  function.found ? function.start : 0, SOURCE, LINE);
    return true;
}
