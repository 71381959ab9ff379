// The DWARF reader of the backtrace service (native build): the sections of
// the program's own ELF file that the lookup reads, and a cursor that reads
// one of them through the reader's file in blocks, as far as the lookup
// gets; nothing is read whole.
#pragma once

#include <cstdint>
#include <string>

#include "textio/shortstring.h"

// A section of the open file: where its bytes lie.
struct ElfSection {
    std::int64_t offset = 0;
    std::int64_t size = 0;
    bool found() const { return size > 0; }
};

// The sections the lookup uses, found through the ELF section headers.
struct DebugSections {
    ElfSection aranges, info, abbrev, line, str, line_str, rnglists, ranges, symtab, strtab;
};
extern DebugSections DEBUG_SECTIONS;

// Reads the ELF header and section headers of the open debug-information file; false when it
// is no 64-bit little-endian ELF file with DWARF line and unit information.
bool load_elf_sections();

// Sequential reads from a section, through a block buffer (on the stack: the
// lookup keeps at most two cursors at a time). Reading past the
// section's end, or a file that ends early, yields zeros and marks the cursor
// bad; a failing file operation raises its run-time error (the I/O check).
class SectionCursor {
public:
    SectionCursor(const ElfSection& section, std::int64_t at);

    std::uint8_t u8() {
        if (at_ >= block_start_ && at_ < block_end_)
            return block_[at_++ - block_start_];
        return u8_from_next_block();
    }
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    std::uint64_t unsigned_of_size(int size);  // 1, 2, 4 or 8 bytes
    std::uint64_t uleb();
    std::int64_t sleb();
    std::string text();  // zero-ended, in the section itself
    void skip(std::uint64_t count);

    std::int64_t position() const { return at_; }  // from the section's start
    void seek(std::int64_t at) { at_ = at; }
    bool bad() const { return bad_; }
    bool at_end() const { return at_ >= section_.size; }

private:
    std::uint8_t u8_from_next_block();

    ElfSection section_;
    std::int64_t at_;
    std::int64_t block_start_ = 0;
    std::int64_t block_end_ = 0;  // the block holds [block_start_, block_end_)
    bool bad_ = false;
    std::uint8_t block_[16384];
};

// The zero-ended text at OFFSET of a string section, at most 1023 bytes.
std::string section_text(const ElfSection& section, std::uint64_t offset);

// ---- Attribute values ------------------------------------------------------

// What the lookup takes from an attribute's value; forms it does not use
// (blocks, expressions, values kept in other sections by index) read as none.
struct FormValue {
    enum Kind { none, constant, unit_reference, info_reference, str_offset, line_str_offset, inline_text };
    Kind kind = none;
    std::uint64_t number = 0;
    std::string text;  // inline_text only
};

// The unit's encoding that the forms depend on.
struct FormContext {
    int version = 5;
    int address_size = 8;
    int offset_size = 4;
};

// Reads one value of FORM; false for a form unknown to DWARF 5, after which
// the rest of the entry cannot be read.
bool read_form(SectionCursor& at, std::uint64_t form, std::int64_t implicit_const,
               const FormContext& context, FormValue& value);

// The text a string value names; empty for any other value.
std::string form_text(const FormValue& value);

// ---- Line table ------------------------------------------------------------

// The source and line of ADDR from the line table at STMT_LIST of a unit
// whose directory is COMP_DIR; a line must not lie before LOWEST.
void find_line(std::uint64_t stmt_list, const std::string& comp_dir, int address_size,
               std::uint64_t addr, std::uint64_t lowest, SHORTSTRING& SOURCE, std::int32_t& LINE);
