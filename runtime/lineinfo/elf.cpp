// The sections of the program's own ELF file that the DWARF lookup reads, and
// the block-wise reads from them through the reader's file (file.h).
#include <cstring>
#include <string_view>

#include "runtime/lineinfo/dwarf.h"
#include "runtime/lineinfo/file.h"

// Finds where the debug sections lie in the ELF file and decodes values from them without loading
// a whole section. load_elf_sections checks the headers and records offsets and sizes in
// DEBUG_SECTIONS, so it has to run before those entries are used. A SectionCursor then walks one
// section, refilling its block from the file, and its decoders build on single bytes. Leaving the
// section, or a block read that yields nothing, sets bad_, which the decoding loops test in order
// to stop.
DebugSections DEBUG_SECTIONS;

namespace {

constexpr int ELF_HEADER_SIZE = 64;
constexpr int SECTION_HEADER_SIZE = 64;
constexpr std::uint32_t SHT_NOBITS = 8;
constexpr std::uint64_t SHF_COMPRESSED = 0x800;
constexpr std::int64_t MAX_SECTION_NAMES = 65536;

std::uint64_t little_endian(const std::uint8_t* p, int size) {
    std::uint64_t value = 0;
    // Starts at the highest byte so that each shift makes room for the next lower one: bytes 34 12
    // give 0x12, then 0x1234.
    for (int i = size - 1; i >= 0; i--)
        value = (value << 8) | p[i];
    return value;
}

// Reads COUNT bytes at OFFSET; a short read is I/O result 100.
void read_at(std::int64_t offset, void* into, std::int64_t count) {
    debug_file_seek(offset);
    debug_file_read(into, count);
}

// The result points into DEBUG_SECTIONS, so the caller fills the entry in place; null means the
// lookup has no use for that section.
ElfSection* wanted(std::string_view name) {
    DebugSections& s = DEBUG_SECTIONS;
    if (name == ".debug_aranges") return &s.aranges;
    if (name == ".debug_info") return &s.info;
    if (name == ".debug_abbrev") return &s.abbrev;
    if (name == ".debug_line") return &s.line;
    if (name == ".debug_str") return &s.str;
    if (name == ".debug_line_str") return &s.line_str;
    if (name == ".debug_rnglists") return &s.rnglists;
    if (name == ".debug_ranges") return &s.ranges;
    if (name == ".symtab") return &s.symtab;
    if (name == ".strtab") return &s.strtab;
    return nullptr;
}

}  // namespace

bool load_elf_sections() {
    DEBUG_SECTIONS = {};
    const std::int64_t file_size = debug_file_size();
    // Checked before the read, since read_at raises an I/O error on a short file where a plain
    // false is wanted.
    if (file_size < ELF_HEADER_SIZE)
        return false;
    std::uint8_t header[ELF_HEADER_SIZE];
    read_at(0, header, ELF_HEADER_SIZE);
    // 64-bit, little-endian: the objects of the native build.
    if (std::memcmp(header, "\x7f" "ELF", 4) != 0 || header[4] != 2 || header[5] != 1)
        return false;
    const auto table = static_cast<std::int64_t>(little_endian(header + 40, 8));
    const auto entry_size = static_cast<int>(little_endian(header + 58, 2));
    const auto count = static_cast<int>(little_endian(header + 60, 2));
    const auto names_index = static_cast<int>(little_endian(header + 62, 2));
    // Keeps the header reads below inside the file: 30 headers at offset 10000 end at 11920, which
    // may not exceed the file size.
    if (entry_size != SECTION_HEADER_SIZE || count == 0 || names_index >= count ||
        table <= 0 || table + std::int64_t{count} * SECTION_HEADER_SIZE > file_size)
        return false;

    std::uint8_t names_header[SECTION_HEADER_SIZE];
    read_at(table + std::int64_t{names_index} * SECTION_HEADER_SIZE, names_header, SECTION_HEADER_SIZE);
    const auto names_offset = static_cast<std::int64_t>(little_endian(names_header + 24, 8));
    const auto names_size = static_cast<std::int64_t>(little_endian(names_header + 32, 8));
    // The cap also bounds the allocation below; a size with its top bit set has become negative
    // and is refused here.
    if (names_size <= 0 || names_size > MAX_SECTION_NAMES || names_offset + names_size > file_size)
        return false;
    std::string names(static_cast<std::size_t>(names_size), '\0');
    read_at(names_offset, names.data(), names_size);

    for (int i = 0; i < count; i++) {
        std::uint8_t section[SECTION_HEADER_SIZE];
        read_at(table + std::int64_t{i} * SECTION_HEADER_SIZE, section, SECTION_HEADER_SIZE);
        const auto name = static_cast<std::size_t>(little_endian(section, 4));
        // Past this check the name ends at the string's own terminator at the latest, even if the
        // table's last name has none.
        if (name >= names.size())
            continue;
        ElfSection* into = wanted(names.c_str() + name);
        const auto type = static_cast<std::uint32_t>(little_endian(section + 4, 4));
        const std::uint64_t flags = little_endian(section + 8, 8);
        const auto offset = static_cast<std::int64_t>(little_endian(section + 24, 8));
        // The size is compared with what remains after the offset, which avoids a sum that could
        // overflow: in a file of 1000 bytes, offset 900 allows a size up to 100.
        const auto size = static_cast<std::int64_t>(little_endian(section + 32, 8));
        // Compressed sections are not read: the lookup finds nothing in them.
        if (into == nullptr || type == SHT_NOBITS || (flags & SHF_COMPRESSED) != 0 || offset < 0 ||
            size <= 0 || offset > file_size || size > file_size - offset)
            continue;
        *into = {offset, size};
    }
    const DebugSections& s = DEBUG_SECTIONS;
    // These four are required; the other sections may be absent and keep their cleared entries.
    return s.info.found() && s.abbrev.found() && s.line.found() && s.aranges.found();
}

// The position counts from the start of the section, not of the file.
SectionCursor::SectionCursor(const ElfSection& section, std::int64_t at) : section_(section), at_(at) {}

std::uint8_t SectionCursor::u8_from_next_block() {
    if (at_ < 0 || at_ >= section_.size) {
        bad_ = true;
        return 0;
    }
    // Clipped to the section's end, so bytes of whatever follows it in the file are never decoded.
    std::int64_t want = section_.size - at_;
    if (want > static_cast<std::int64_t>(sizeof block_))
        want = sizeof block_;
    // Seeks on every refill because other cursors and section_text move the same file position.
    debug_file_seek(section_.offset + at_);
    const std::int64_t got = debug_file_read_some(block_, want);
    if (got <= 0) {
        bad_ = true;
        return 0;
    }
    // The block covers only the bytes that arrived. With at_ at 300 and 200 bytes read it spans
    // 300 to 500, block_[0] is returned and at_ becomes 301.
    block_start_ = at_;
    block_end_ = at_ + got;
    return block_[at_++ - block_start_];
}

std::uint64_t SectionCursor::unsigned_of_size(int size) {
    // A damaged size reads as far as it says; bytes above the eighth are dropped.
    std::uint64_t value = 0;
    for (int i = 0; i < size && !bad_; i++) {
        const std::uint8_t b = u8();
        if (i < 8)
            value |= std::uint64_t{b} << (8 * i);
    }
    return value;
}

std::uint16_t SectionCursor::u16() { return static_cast<std::uint16_t>(unsigned_of_size(2)); }
std::uint32_t SectionCursor::u32() { return static_cast<std::uint32_t>(unsigned_of_size(4)); }
std::uint64_t SectionCursor::u64() { return unsigned_of_size(8); }

// Seven bits a byte, lowest group first, until a byte with a clear top bit: 90 03 gives 16 + (3 <<
// 7) = 400.
std::uint64_t SectionCursor::uleb() {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        std::uint8_t b = u8();
        // Groups past bit 63 are still consumed, leaving the cursor behind the number, but not
        // shifted in, as a shift of 64 or more is undefined.
        if (shift < 64)
            value |= std::uint64_t{b & 0x7Fu} << shift;
        if ((b & 0x80) == 0 || bad_)
            return value;
    }
}

std::int64_t SectionCursor::sleb() {
    std::uint64_t value = 0;
    int shift = 0;
    std::uint8_t b = 0;
    do {
        b = u8();
        if (shift < 64)
            value |= std::uint64_t{b & 0x7Fu} << shift;
        shift += 7;
    } while ((b & 0x80) != 0 && !bad_);
    // Bit 0x40 of the last byte is the sign and fills the bits above those read: the single byte
    // 7E becomes -2. At 64 bits or more nothing is left to fill.
    if (shift < 64 && (b & 0x40) != 0)
        value |= ~std::uint64_t{0} << shift;
    return static_cast<std::int64_t>(value);
}

std::string SectionCursor::text() {
    std::string s;
    // The closing zero is consumed but not stored; if the section ends first, the text so far is
    // returned.
    for (std::uint8_t c = u8(); c != 0 && !bad_; c = u8())
        s.push_back(static_cast<char>(c));
    return s;
}

void SectionCursor::skip(std::uint64_t count) {
    // Tested before the signed conversion, so a huge count cannot move the cursor backwards. A
    // smaller count may still pass the end, which the next refill reports through bad_.
    if (count > static_cast<std::uint64_t>(section_.size)) {
        at_ = section_.size;
        bad_ = true;
        return;
    }
    at_ += static_cast<std::int64_t>(count);
}

std::string section_text(const ElfSection& section, std::uint64_t offset) {
    constexpr std::int64_t ROOM = 1023;
    // Compared unsigned, so an offset too large for a signed value also gives an empty text.
    if (offset >= static_cast<std::uint64_t>(section.size))
        return {};
    std::int64_t want = section.size - static_cast<std::int64_t>(offset);
    if (want > ROOM)
        want = ROOM;
    char text[ROOM + 1];
    debug_file_seek(section.offset + static_cast<std::int64_t>(offset));
    const std::int64_t got = debug_file_read_some(text, want);
    // No terminator is added to what was read, so the length is bounded by got; a longer text
    // comes back cut at 1023 bytes.
    return std::string(text, strnlen(text, static_cast<std::size_t>(got)));
}
