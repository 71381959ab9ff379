/*
 * Builds PE images in memory as byte strings, field by field in little-endian order. A StabsTable
 * gathers entries and their texts in two buffers that become the .stab and .stabstr sections. The
 * image writer lays down zeroed headers first, then appends each section's data and last the
 * symbols, taking every file offset from the length reached so far, so the order of the appends
 * matters.
 */
#include "pe_fixture.h"

#include <cstring>

namespace {

void put_u16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

// Overwrites bytes already there; the string must reach at least four bytes past the offset.
void put_u32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; i++)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

constexpr std::size_t DOS_SIZE = 64;
constexpr std::size_t DOS_STUB = 64;  // a stub between the DOS and PE headers
// Signature 4, file header 20 and optional header 224 bytes.
constexpr std::size_t PE_SIZE = 248;
constexpr std::size_t SECTION_SIZE = 40;

}  // namespace

std::int32_t StabsTable::text(std::string_view s) {
    // Empty texts share offset 0, the section's leading zero byte. Others are appended even when
    // repeated: "abc" as first text gets 1, the next text 5.
    if (s.empty())
        return 0;
    auto at = static_cast<std::int32_t>(strings_.size());
    strings_.append(s);
    strings_.push_back('\0');
    return at;
}

void StabsTable::add(std::uint8_t type, std::string_view text_, std::uint16_t desc,
                     std::uint32_t value) {
    TSTAB e{};
    e.STRPOS = text(text_);
    e.NTYPE = type;
    e.NDESC = desc;
    e.NVALUE = value;
    entries_.push_back(e);
}

std::string StabsTable::entry_bytes() const {
    std::string out(entries_.size() * sizeof(TSTAB), '\0');
    for (std::size_t i = 0; i < entries_.size(); i++) {
        const TSTAB& e = entries_[i];
        std::size_t at = i * sizeof(TSTAB);
        // Fields go to fixed offsets 0, 4, 5, 6 and 8 of a 12-byte entry, so the result does not
        // depend on the host's byte order.
        put_u32(out, at, static_cast<std::uint32_t>(e.STRPOS));
        out[at + 4] = static_cast<char>(e.NTYPE);
        out[at + 5] = static_cast<char>(e.NOTHER);
        put_u16(out, at + 6, e.NDESC);
        put_u32(out, at + 8, e.NVALUE);
    }
    return out;
}

std::string pe_file(const std::vector<Section>& sections, std::uint32_t signature,
                    const std::vector<Symbol>& symbols) {
    std::size_t pe_at = DOS_SIZE + DOS_STUB;
    // With three sections the data starts at 128 + 248 + 120 = 496.
    std::size_t data_at = pe_at + PE_SIZE + SECTION_SIZE * sections.size();
    std::string out(data_at, '\0');

    out[0] = 'M';
    out[1] = 'Z';
    put_u32(out, 60, static_cast<std::uint32_t>(pe_at));

    put_u32(out, pe_at, signature);
    put_u16(out, pe_at + 4, 0x14C);  // i386
    put_u16(out, pe_at + 6, static_cast<std::uint16_t>(sections.size()));
    put_u16(out, pe_at + 20, 224);    // size of the optional header
    put_u16(out, pe_at + 24, 0x10B);  // PE32

    std::size_t header_at = pe_at + PE_SIZE;
    for (const Section& s : sections) {
        // A name of eight bytes, such as .stabstr, fills the field without a terminator; shorter
        // ones keep the zero padding.
        std::memcpy(&out[header_at], s.name.data(), s.name.size() < 8 ? s.name.size() : 8);
        put_u32(out, header_at + 8, s.virtual_size ? s.virtual_size : static_cast<std::uint32_t>(s.data.size()));
        put_u32(out, header_at + 12, s.virtual_address);
        put_u32(out, header_at + 36, s.characteristics);
        // The override changes only the stated size, not the data written, so a header can promise
        // more than the file holds.
        std::uint32_t raw = s.raw_size_override ? s.raw_size_override
                                                : static_cast<std::uint32_t>(s.data.size());
        put_u32(out, header_at + 16, raw);
        // Must be taken before the append, while the length is still this section's start.
        put_u32(out, header_at + 20, static_cast<std::uint32_t>(out.size()));
        out.append(s.data);
        header_at += SECTION_SIZE;
    }
    if (!symbols.empty()) {
        put_u32(out, pe_at + 12, static_cast<std::uint32_t>(out.size()));
        put_u32(out, pe_at + 16, static_cast<std::uint32_t>(symbols.size()));
        // The first four bytes are reserved for the table's size, so the first long name gets
        // offset 4.
        std::string names(4, '\0');
        for (const Symbol& symbol : symbols) {
            std::string record(18, '\0');
            if (symbol.name.size() <= 8) {
                std::memcpy(&record[0], symbol.name.data(), symbol.name.size());
            } else {
                // The record's first four bytes stay zero, marking that an offset follows instead
                // of a short name.
                put_u32(record, 4, static_cast<std::uint32_t>(names.size()));
                names.append(symbol.name);
                names.push_back('\0');
            }
            put_u32(record, 8, symbol.value);
            put_u16(record, 12, static_cast<std::uint16_t>(symbol.section));
            put_u16(record, 14, symbol.type);
            record[16] = static_cast<char>(symbol.storage);
            out.append(record);
        }
        // The size counts its own four bytes and is known only after the last name.
        put_u32(names, 0, static_cast<std::uint32_t>(names.size()));
        out.append(names);
    }
    return out;
}

std::string pe_with_stabs(const StabsTable& table, const std::vector<Symbol>& symbols) {
    // The code section comes first because symbols refer to section 1 by default; its virtual size
    // spans the whole address range though only 32 bytes are stored.
    return pe_file({{".text", std::string(32, '\xC3'), 0, CODE_START, CODE_END - CODE_START, 0x20},
                    {".stab", table.entry_bytes()},
                    {".stabstr", table.string_bytes()}},
                   0x4550, symbols);
}
