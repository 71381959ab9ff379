// The lookup over the DWARF of the program's own ELF file (native build).
// The file is read whole into memory with the untyped file operations at the
// first lookup and handed to libdw; it is closed right after, and the image
// stays until CLOSESTABS.
//
// The results follow the choice rules of the STABS reader:
// - the function: the subprogram of the address's compilation unit whose
//   start (of any of its address ranges) is the nearest at or below the
//   address; its linkage name where it has one (as STABS names C++ functions),
//   else the symbol table's name at its start, else its name; shown demangled;
// - the source: the file of the nearest line-table row at or below the address,
//   with the compilation directory in front of a relative name;
// - the line: the row nearest strictly below the address among the rows of
//   that file's stretch of the table that do not lie before the function's
//   start, or 0.
// Of several rows at one address only the last counts: the others describe
// no code.
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <gelf.h>
#include <libelf.h>

#include <cstring>
#include <new>

#include "runtime/lineinfo.h"
#include "runtime/system.h"
#include "textio/untypedfile.h"


namespace {

constexpr int MAXTEXT = 254;
constexpr std::int64_t ELF_HEADER_SIZE = 64;

char* image = nullptr;
Elf* elf = nullptr;
Dwarf* dwarf = nullptr;

void release_image() {
    if (dwarf != nullptr)
        dwarf_end(dwarf);
    if (elf != nullptr)
        elf_end(elf);
    delete[] image;
    dwarf = nullptr;
    elf = nullptr;
    image = nullptr;
}

// Reads the open file whole and opens its DWARF; false when there is none.
bool load_elf() {
    std::int64_t size = FILESIZE(F);
    IOCHECK();
    if (size < ELF_HEADER_SIZE)
        return false;
    image = new (std::nothrow) char[static_cast<std::size_t>(size)];
    if (image == nullptr)
        return false;
    SEEK(F, 0);
    IOCHECK();
    BLOCKREAD(F, image, size);
    IOCHECK();
    CLOSE(F);
    IOCHECK();

    elf_version(EV_CURRENT);
    elf = elf_memory(image, static_cast<std::size_t>(size));
    if (elf == nullptr)
        return false;
    dwarf = dwarf_begin_elf(elf, DWARF_C_READ, nullptr);
    return dwarf != nullptr;
}

void set_text(SHORTSTRING& S, const char* text, int room) {
    std::size_t n = strnlen(text, static_cast<std::size_t>(room));
    std::memcpy(S.CHARS + S.LENGTH, text, n);
    S.LENGTH = static_cast<std::uint8_t>(S.LENGTH + n);
}

struct NearestFunction {
    bool found = false;
    Dwarf_Addr start = 0;
    Dwarf_Die die{};
};

// Looks at every subprogram with code among the children of PARENT, going
// into namespaces and classes but not into function bodies.
void find_function(Dwarf_Die* parent, Dwarf_Addr addr, NearestFunction& best) {
    Dwarf_Die child;
    if (dwarf_child(parent, &child) != 0)
        return;
    do {
        switch (dwarf_tag(&child)) {
        case DW_TAG_subprogram: {
            Dwarf_Addr base = 0, start = 0, end = 0;
            for (ptrdiff_t off = 0; (off = dwarf_ranges(&child, off, &base, &start, &end)) > 0;) {
                if (start <= addr && (!best.found || start > best.start)) {
                    best.found = true;
                    best.start = start;
                    best.die = child;
                }
            }
            break;
        }
        case DW_TAG_namespace:
        case DW_TAG_class_type:
        case DW_TAG_structure_type:
        case DW_TAG_union_type:
            find_function(&child, addr, best);
            break;
        default:
            break;
        }
    } while (dwarf_siblingof(&child, &child) == 0);
}

// The name of the routine whose code starts at START in the symbol table.
const char* symbol_at(Dwarf_Addr start) {
    Elf_Scn* section = nullptr;
    while ((section = elf_nextscn(elf, section)) != nullptr) {
        GElf_Shdr header;
        if (gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_SYMTAB ||
            header.sh_entsize == 0)
            continue;
        Elf_Data* data = elf_getdata(section, nullptr);
        if (data == nullptr)
            continue;
        const std::size_t count = header.sh_size / header.sh_entsize;
        for (std::size_t i = 0; i < count; i++) {
            GElf_Sym symbol;
            if (gelf_getsym(data, static_cast<int>(i), &symbol) != nullptr &&
                GELF_ST_TYPE(symbol.st_info) == STT_FUNC && symbol.st_value == start)
                return elf_strptr(elf, header.sh_link, symbol.st_name);
        }
    }
    return nullptr;
}

// The compiler gives no linkage name to routines of internal linkage (an
// anonymous namespace, static); the symbol table has their mangled name, as
// STABS does.
const char* function_name(Dwarf_Die* die, Dwarf_Addr start) {
    Dwarf_Attribute attr;
    const char* name = nullptr;
    if (dwarf_attr_integrate(die, DW_AT_linkage_name, &attr) != nullptr)
        name = dwarf_formstring(&attr);
    if (name == nullptr)
        name = symbol_at(start);
    if (name == nullptr && dwarf_attr_integrate(die, DW_AT_name, &attr) != nullptr)
        name = dwarf_formstring(&attr);
    return name;
}

void source_name(Dwarf_Die* cu, const char* file, SHORTSTRING& SOURCE) {
    if (file == nullptr)
        return;
    if (file[0] != '/') {
        Dwarf_Attribute attr;
        const char* dir = nullptr;
        if (dwarf_attr(cu, DW_AT_comp_dir, &attr) != nullptr)
            dir = dwarf_formstring(&attr);
        if (dir != nullptr && dir[0] != 0) {
            set_text(SOURCE, dir, MAXTEXT);
            if (SOURCE.LENGTH < MAXTEXT && SOURCE.CHARS[SOURCE.LENGTH - 1] != '/')
                set_text(SOURCE, "/", 1);
        }
    }
    set_text(SOURCE, file, MAXTEXT - SOURCE.LENGTH);
}

struct Row {
    Dwarf_Addr address = 0;
    bool end_sequence = false;
    const char* file = nullptr;
    int line = 0;
};

Row row_at(Dwarf_Lines* lines, std::size_t i) {
    Row row;
    Dwarf_Line* line = dwarf_onesrcline(lines, i);
    dwarf_lineaddr(line, &row.address);
    dwarf_lineendsequence(line, &row.end_sequence);
    dwarf_lineno(line, &row.line);
    row.file = dwarf_linesrc(line, nullptr, nullptr);
    return row;
}

bool same_file(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// The source and line of ADDR from the line table of CU; a line must not lie
// before LOWEST. Of several rows at one address only the last describes the
// code there (the others are empty views), so only that one counts.
void find_line(Dwarf_Die* cu, Dwarf_Addr addr, Dwarf_Addr lowest, SHORTSTRING& SOURCE,
               std::int32_t& LINE) {
    Dwarf_Lines* lines = nullptr;
    std::size_t count = 0;
    if (dwarf_getsrclines(cu, &lines, &count) != 0)
        return;

    // The rows come sorted by address. Walk those at or below ADDR, keeping
    // the nearest one and the stretch of rows of its file that it ends.
    bool found_source = false;
    Row source;
    const char* stretch_file = nullptr;
    bool found_line = false;
    Row line;
    for (std::size_t i = 0; i < count; i++) {
        Row row = row_at(lines, i);
        if (row.address > addr)
            break;
        if (row.end_sequence) {
            stretch_file = nullptr;
            continue;
        }
        if (i + 1 < count) {
            Row next = row_at(lines, i + 1);
            if (next.address == row.address && !next.end_sequence)
                continue;
        }
        if (!same_file(row.file, stretch_file)) {
            stretch_file = row.file;
            found_line = false;  // a line must follow its file's start
        }
        found_source = true;
        source = row;
        if (row.address < addr && row.address >= lowest) {
            found_line = true;
            line = row;
        }
    }
    if (!found_source)
        return;
    source_name(cu, source.file, SOURCE);
    if (found_line)
        LINE = line.line;
}

}  // namespace

bool load_debug_information() { return load_elf(); }

void CLOSESTABS() {
    if (F.MODE != FMCLOSED) {
        CLOSE(F);
        IOCHECK();
    }
    release_image();
    OPENED = false;
}

bool GETLINEINFO(std::uintptr_t ADDR, SHORTSTRING& FUNC, SHORTSTRING& SOURCE, std::int32_t& LINE) {
    FUNC = SHORTSTRING{};
    SOURCE = SHORTSTRING{};
    LINE = 0;
    if (!OPENED && !OPENSTABS())
        return false;

    Dwarf_Die cu;
    if (dwarf_addrdie(dwarf, ADDR, &cu) == nullptr)
        return true;

    NearestFunction function;
    find_function(&cu, ADDR, function);
    if (function.found) {
        const char* name = function_name(&function.die, function.start);
        if (name != nullptr)
            set_routine_name(FUNC, name);
    }
    find_line(&cu, ADDR, function.found ? function.start : 0, SOURCE, LINE);
    return true;
}
