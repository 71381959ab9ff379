// The values of DWARF attributes, as far as the lookup uses them.
#include "runtime/lineinfo/dwarf.h"

namespace {

// DW_FORM_* of DWARF 5 and the GNU extensions before it.
enum : std::uint64_t {
    ADDR = 0x01, BLOCK2 = 0x03, BLOCK4 = 0x04, DATA2 = 0x05, DATA4 = 0x06, DATA8 = 0x07,
    STRING = 0x08, BLOCK = 0x09, BLOCK1 = 0x0a, DATA1 = 0x0b, FLAG = 0x0c, SDATA = 0x0d,
    STRP = 0x0e, UDATA = 0x0f, REF_ADDR = 0x10, REF1 = 0x11, REF2 = 0x12, REF4 = 0x13,
    REF8 = 0x14, REF_UDATA = 0x15, INDIRECT = 0x16, SEC_OFFSET = 0x17, EXPRLOC = 0x18,
    FLAG_PRESENT = 0x19, STRX = 0x1a, ADDRX = 0x1b, REF_SUP4 = 0x1c, STRP_SUP = 0x1d,
    DATA16 = 0x1e, LINE_STRP = 0x1f, REF_SIG8 = 0x20, IMPLICIT_CONST = 0x21, LOCLISTX = 0x22,
    RNGLISTX = 0x23, REF_SUP8 = 0x24, STRX1 = 0x25, STRX2 = 0x26, STRX3 = 0x27, STRX4 = 0x28,
    ADDRX1 = 0x29, ADDRX2 = 0x2a, ADDRX3 = 0x2b, ADDRX4 = 0x2c,
    GNU_ADDR_INDEX = 0x1f01, GNU_STR_INDEX = 0x1f02, GNU_REF_ALT = 0x1f20, GNU_STRP_ALT = 0x1f21,
};

}  // namespace

// Attribute values lie one after another with no lengths of their own, so each form has to consume
// exactly its bytes even when its value is dropped; otherwise the attributes after it would be
// misread. A dropped value leaves kind at none and still returns true.
bool read_form(SectionCursor& at, std::uint64_t form, std::int64_t implicit_const,
               const FormContext& context, FormValue& value) {
    value = FormValue{};
    auto number = [&](std::uint64_t n) {
        value.kind = FormValue::constant;
        value.number = n;
    };
    switch (form) {
    case ADDR: number(at.unsigned_of_size(context.address_size)); break;
    case DATA1: case FLAG: number(at.u8()); break;
    case DATA2: number(at.u16()); break;
    case DATA4: number(at.u32()); break;
    case DATA8: number(at.u64()); break;
    // The bits go into the unsigned number unchanged: -1 is stored as 2^64-1, and a cast back to
    // signed restores it.
    case SDATA: number(static_cast<std::uint64_t>(at.sleb())); break;
    case UDATA: number(at.uleb()); break;
    // Takes no bytes from the entry: the value stands in the abbreviation, and the caller passes
    // it in.
    case IMPLICIT_CONST: number(static_cast<std::uint64_t>(implicit_const)); break;
    case FLAG_PRESENT: number(1); break;
    // Section offsets count as constants. read_entry relies on this for AT_RANGES: an offset sets
    // has_ranges, while the index form RNGLISTX stays none and clears it.
    case SEC_OFFSET: number(at.unsigned_of_size(context.offset_size)); break;
    // These count from the unit's header, not from the section's start: 0x2a in a unit at 0x100
    // means the entry at 0x12a. The caller adds the unit's offset.
    case REF1: case REF2: case REF4: case REF8: case REF_UDATA:
        value.kind = FormValue::unit_reference;
        value.number = form == REF1 ? at.u8() : form == REF2 ? at.u16() : form == REF4 ? at.u32()
                     : form == REF8 ? at.u64() : at.uleb();
        break;
    case REF_ADDR:
        value.kind = FormValue::info_reference;
        // DWARF 2 gives this form the size of an address; later versions give it the size of an
        // offset.
        value.number = at.unsigned_of_size(context.version <= 2 ? context.address_size : context.offset_size);
        break;
    case STRING:
        value.kind = FormValue::inline_text;
        value.text = at.text();
        break;
    case STRP:
        value.kind = FormValue::str_offset;
        value.number = at.unsigned_of_size(context.offset_size);
        break;
    case LINE_STRP:
        value.kind = FormValue::line_str_offset;
        value.number = at.unsigned_of_size(context.offset_size);
        break;
    // Blocks carry their length in front, so they can be stepped over without knowing what they
    // hold.
    case BLOCK1: at.skip(at.u8()); break;
    case BLOCK2: at.skip(at.u16()); break;
    case BLOCK4: at.skip(at.u32()); break;
    case BLOCK: case EXPRLOC: at.skip(at.uleb()); break;
    case DATA16: at.skip(16); break;
    case STRP_SUP: case GNU_REF_ALT: case GNU_STRP_ALT: at.skip(context.offset_size); break;
    case REF_SUP4: at.skip(4); break;
    case REF_SUP8: case REF_SIG8: at.skip(8); break;
    case STRX1: case ADDRX1: at.skip(1); break;
    case STRX2: case ADDRX2: at.skip(2); break;
    case STRX3: case ADDRX3: at.skip(3); break;
    case STRX4: case ADDRX4: at.skip(4); break;
    // An index is a single LEB128 number whatever it points to; it is read only to move the cursor
    // past it.
    case STRX: case ADDRX: case LOCLISTX: case RNGLISTX: case GNU_ADDR_INDEX: case GNU_STR_INDEX:
        at.uleb();
        break;
    // The real form stands in the entry itself, just in front of the value, so it is read first
    // and then handled like any other.
    case INDIRECT: return read_form(at, at.uleb(), implicit_const, context, value);
    default: return false;
    }
    return !at.bad();
}

// The text is fetched only here, so strings of entries that are merely passed over cost no access
// to the string sections.
std::string form_text(const FormValue& value) {
    switch (value.kind) {
    case FormValue::inline_text: return value.text;
    case FormValue::str_offset: return section_text(DEBUG_SECTIONS.str, value.number);
    case FormValue::line_str_offset: return section_text(DEBUG_SECTIONS.line_str, value.number);
    default: return {};
    }
}
