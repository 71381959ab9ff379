// The line table of one unit (DWARF 2 to 5): its file names, and the rows its
// program produces, in the order of their addresses; from them the source
// and line of an address.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/lineinfo/lineinfo.h"
#include "runtime/lineinfo/dwarf.h"

namespace {

constexpr std::uint32_t DWARF64_MARK = 0xFFFFFFFF;

// Standard opcodes without a name here change nothing the lookup uses; the program loop steps over
// their arguments by the counts in the header.
enum : std::uint8_t {
    LNS_COPY = 1, LNS_ADVANCE_PC = 2, LNS_ADVANCE_LINE = 3, LNS_SET_FILE = 4, LNS_CONST_ADD_PC = 8,
    LNS_FIXED_ADVANCE_PC = 9,
    LNE_END_SEQUENCE = 1, LNE_SET_ADDRESS = 2, LNE_DEFINE_FILE = 3,
};
enum : std::uint64_t { LNCT_PATH = 1, LNCT_DIRECTORY_INDEX = 2 };

struct Row {
    std::uint64_t address = 0;
    bool end_sequence = false;
    std::uint64_t file = 0;
    int line = 0;
    std::size_t sequence = 0;  // which sequence of the program it comes from
};

// A row's file number indexes files directly, so both ways of reading the header must leave each
// file at the number the program uses for it.
struct Table {
    std::vector<std::string> directories;
    std::vector<std::string> files;  // with their directory in front
    std::vector<Row> rows;
};

// An absolute name stands alone, and a slash is added only where the directory lacks one: "src"
// and "a.cpp" give "src/a.cpp".
std::string joined(const std::string& directory, const std::string& name) {
    if (name.empty() || name[0] == '/' || directory.empty())
        return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// A directory number outside the list leaves the bare name instead of failing, so the file still
// takes its place and later numbers do not shift.
void add_file(Table& table, const std::string& name, std::uint64_t directory) {
    table.files.push_back(directory < table.directories.size() ? joined(table.directories[directory], name)
                                                               : name);
}

// DWARF 5: directories and files as lists of described entries.
bool read_entries(SectionCursor& at, const FormContext& context, Table& table, bool directories) {
    struct Format {
        std::uint64_t content, form;
    };
    // The format is given once, as pairs of content and form, and then applies to every entry of
    // the list.
    std::vector<Format> formats(at.u8());
    for (Format& f : formats) {
        f.content = at.uleb();
        f.form = at.uleb();
    }
    const std::uint64_t count = at.uleb();
    for (std::uint64_t i = 0; i < count && !at.bad(); i++) {
        // Entries that take no bytes would never end a damaged count.
        const std::int64_t entry_start = at.position();
        std::string path;
        std::uint64_t directory = 0;
        // Contents other than path and directory are read as well, since the next value starts
        // only where this one ends.
        for (const Format& f : formats) {
            FormValue value;
            if (!read_form(at, f.form, 0, context, value))
                return false;
            if (f.content == LNCT_PATH)
                path = form_text(value);
            else if (f.content == LNCT_DIRECTORY_INDEX)
                directory = value.number;
        }
        if (directories)
            table.directories.push_back(path);
        else
            add_file(table, path, directory);
        if (at.position() == entry_start)
            return false;
    }
    return !at.bad();
}

// DWARF 2 to 4: lists of texts ended by an empty one; directory 0 is the
// unit's own, file numbers start at 1.
bool read_old_lists(SectionCursor& at, const std::string& comp_dir, Table& table) {
    table.directories.push_back(comp_dir);
    for (std::string d = at.text(); !d.empty() && !at.bad(); d = at.text())
        table.directories.push_back(d);
    // A placeholder for number 0, so that the first file read lands at index 1.
    table.files.push_back({});
    for (std::string f = at.text(); !f.empty() && !at.bad(); f = at.text()) {
        const std::uint64_t directory = at.uleb();
        at.uleb();  // modification time
        at.uleb();  // length
        add_file(table, f, directory);
    }
    return !at.bad();
}

// Fails only on a header it cannot use. A program that breaks off early still returns true, with
// the rows produced so far.
bool read_table(std::uint64_t offset, const std::string& comp_dir, int address_size, Table& table) {
    SectionCursor at(DEBUG_SECTIONS.line, static_cast<std::int64_t>(offset));
    const std::uint32_t length = at.u32();
    if (length == DWARF64_MARK || at.bad())
        return false;
    // The length counts from behind its own field: a table at 0x200 with length 0x50 ends at
    // 0x254.
    const std::int64_t end = at.position() + length;
    FormContext context;
    context.version = at.u16();
    context.address_size = address_size;
    if (context.version < 2 || context.version > 5)
        return false;
    if (context.version >= 5) {
        context.address_size = at.u8();
        at.u8();  // segment selector size
    }
    const std::uint32_t header_length = at.u32();
    // Taken before the lists are read, so the seek below reaches the program even if the header
    // holds more than is read here.
    const std::int64_t program = at.position() + header_length;
    const int minimum_length = at.u8();
    if (context.version >= 4)
        at.u8();  // operations per instruction: one on these processors
    at.u8();  // whether rows start statements: the lookup takes every row
    // Signed, since a special opcode may move the line backwards: the byte 0xFB means -5.
    const auto line_base = static_cast<std::int8_t>(at.u8());
    const int line_range = at.u8();
    const int opcode_base = at.u8();
    if (line_range == 0 || opcode_base == 0)
        return false;
    // Indexed by opcode, with entry 0 unused: an opcode base of 13 brings twelve counts, for
    // opcodes 1 to 12.
    std::vector<std::uint8_t> argument_counts(static_cast<std::size_t>(opcode_base), 0);
    for (int i = 1; i < opcode_base; i++)
        argument_counts[static_cast<std::size_t>(i)] = at.u8();
    // Directories must come first, because add_file looks them up while the files are read.
    const bool lists_read = context.version >= 5
                                ? read_entries(at, context, table, true) && read_entries(at, context, table, false)
                                : read_old_lists(at, comp_dir, table);
    if (!lists_read)
        return false;

    at.seek(program);
    Row row;
    row.file = 1;
    row.line = 1;
    auto emit = [&] { table.rows.push_back(row); };
    // Runs after the end row has been stored, so that the next sequence's number is one above that
    // row's.
    auto reset = [&] {
        row = Row{};
        row.file = 1;
        row.line = 1;
        row.sequence = table.rows.empty() ? 0 : table.rows.back().sequence + 1;
    };
    while (at.position() < end && !at.bad()) {
        const std::uint8_t op = at.u8();
        if (op >= opcode_base) {
            // A special opcode moves address and line together and emits a row. With opcode base
            // 13, line base -5, line range 14 and minimum length 1, opcode 75 gives 62: the
            // address grows by 62 / 14 = 4 and the line by -5 + 62 % 14 = 1.
            const int adjusted = op - opcode_base;
            row.address += static_cast<std::uint64_t>(adjusted / line_range * minimum_length);
            row.line += line_base + adjusted % line_range;
            emit();
            continue;
        }
        switch (op) {
        case 0: {
            const std::uint64_t size = at.uleb();
            // The size covers the extended opcode and its operands. Fixing the end now lets the
            // seek below pass over unknown opcodes and operands left unread.
            const std::int64_t next = at.position() + static_cast<std::int64_t>(size);
            const std::uint8_t extended = size > 0 ? at.u8() : 0;
            if (extended == LNE_END_SEQUENCE) {
                row.end_sequence = true;
                emit();
                reset();
            } else if (extended == LNE_SET_ADDRESS && size <= 9) {
                // One byte of the size is the opcode; the rest, at most eight, is the address.
                row.address = at.unsigned_of_size(static_cast<int>(size - 1));
            } else if (extended == LNE_DEFINE_FILE) {
                // Read in a statement of its own because the order in which call arguments are
                // evaluated is not fixed, and the name precedes the directory number.
                const std::string name = at.text();
                add_file(table, name, at.uleb());
            }
            at.seek(next);
            break;
        }
        case LNS_COPY: emit(); break;
        case LNS_ADVANCE_PC: row.address += at.uleb() * static_cast<std::uint64_t>(minimum_length); break;
        case LNS_ADVANCE_LINE: row.line += static_cast<int>(at.sleb()); break;
        case LNS_SET_FILE: row.file = at.uleb(); break;
        case LNS_CONST_ADD_PC:
            // The address step of special opcode 255, without its line step or row: with base 13
            // and range 14, 242 / 14 = 17 units of minimum_length.
            row.address += static_cast<std::uint64_t>((255 - opcode_base) / line_range * minimum_length);
            break;
        // A plain 16-bit operand, not scaled by minimum_length as the other advances are.
        case LNS_FIXED_ADVANCE_PC: row.address += at.u16(); break;
        default:
            // The special opcodes were handled above, so op is below opcode_base and the index
            // stays in range.
            for (int i = 0; i < argument_counts[op]; i++)
                at.uleb();
            break;
        }
    }
    // By address; at one address an end of a sequence comes before the rows
    // that start the next one, and rows otherwise keep their sequence's order.
    std::stable_sort(table.rows.begin(), table.rows.end(), [](const Row& a, const Row& b) {
        if (a.address != b.address)
            return a.address < b.address;
        // If one sequence ends at 0x1040 and another starts there, the starting row comes later
        // and wins the lookup of 0x1040.
        if (a.end_sequence != b.end_sequence)
            return a.end_sequence;
        return a.sequence < b.sequence;
    });
    return true;
}

// Appends to S, cutting the text at room bytes; the caller must keep room within the space left.
void set_text(SHORTSTRING& S, const char* text, int room) {
    std::size_t n = strnlen(text, static_cast<std::size_t>(room));
    std::memcpy(S.CHARS + S.LENGTH, text, n);
    S.LENGTH = static_cast<std::uint8_t>(S.LENGTH + n);
}

// SOURCE must come in empty, as the directory is given the full MAXTEXT. A long path loses its
// tail.
void source_name(const std::string& comp_dir, const std::string& file, SHORTSTRING& SOURCE) {
    if (file.empty())
        return;
    if (file[0] != '/' && !comp_dir.empty()) {
        set_text(SOURCE, comp_dir.c_str(), MAXTEXT);
        if (SOURCE.LENGTH < MAXTEXT && SOURCE.CHARS[SOURCE.LENGTH - 1] != '/')
            set_text(SOURCE, "/", 1);
    }
    set_text(SOURCE, file.c_str(), MAXTEXT - SOURCE.LENGTH);
}

}  // namespace

void find_line(std::uint64_t stmt_list, const std::string& comp_dir, int address_size, std::uint64_t addr,
               std::uint64_t lowest, SHORTSTRING& SOURCE, std::int32_t& LINE) {
    Table table;
    if (!read_table(stmt_list, comp_dir, address_size, table))
        return;
    static const std::string no_file;
    // Returns a reference, so the fallback for an unknown file number is a static string that
    // outlives the call.
    auto file_of = [&](const Row& row) -> const std::string& {
        return row.file < table.files.size() ? table.files[row.file] : no_file;
    };

    // The row that covers ADDR: the last one at or below it (of several rows
    // at one address, the last), unless a sequence ends between them.
    bool found_source = false;
    Row source;
    const std::vector<Row>& rows = table.rows;
    for (const Row& row : rows) {
        if (row.address > addr)
            break;
        // An end row cancels what was found before it. With rows at 0x1000 and 0x1008 and an end
        // at 0x1010, address 0x100c takes the second row, while 0x1014 finds nothing unless
        // another sequence covers it.
        found_source = !row.end_sequence;
        source = row;
    }
    if (!found_source)
        return;
    source_name(comp_dir, file_of(source), SOURCE);
    // A row in front of the function's start belongs to other code: the source stays, but LINE is
    // left untouched. Without a function the caller passes 0, which admits every row.
    if (source.address >= lowest)
        LINE = source.line;
}
