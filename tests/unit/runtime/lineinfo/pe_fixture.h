// A small writer of PE files with chosen STABS entries and strings, so that
// the reader can be tested on files made to show one rule each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lineinfo/stabs.h"

// The entry and string sections of a STABS table being built. The string
// section starts with an empty text, as a linker lays it out.
class StabsTable {
public:
    std::int32_t text(std::string_view s);
    void add(std::uint8_t type, std::string_view text, std::uint16_t desc, std::uint32_t value);
    void function(std::string_view text, std::uint32_t address) { add(N_FUNCTION, text, 0, address); }
    void line(std::uint16_t line, std::uint32_t offset) { add(N_TEXTLINE, {}, line, offset); }
    void source(std::string_view name, std::uint32_t address) { add(N_SOURCEFILE, name, 0, address); }
    void include(std::string_view name, std::uint32_t address) { add(N_INCLUDEFILE, name, 0, address); }
    void other(std::uint8_t type, std::uint32_t value) { add(type, {}, 0, value); }

    std::string entry_bytes() const;
    const std::string& string_bytes() const { return strings_; }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<TSTAB> entries_;
    std::string strings_ = std::string(1, '\0');
};

struct Section {
    std::string name;  // up to 8 bytes
    std::string data;
    std::uint32_t raw_size_override = 0;  // non-zero: the size the header states
    std::uint32_t virtual_address = 0;    // of the image, whose base is 0
    std::uint32_t virtual_size = 0;       // 0: the data's size
    std::uint32_t characteristics = 0;    // 0x20: the section holds code
};

// One COFF symbol: a routine (type 0x20) at an offset in a section
// (numbered from 1), external (storage class 2) or static (3).
struct Symbol {
    std::string name;
    std::uint32_t value;
    std::int16_t section = 1;
    std::uint16_t type = 0x20;
    std::uint8_t storage = 2;
};

// A PE32 image: DOS header, PE signature, file and optional header, the
// section headers and the sections' data in the order given, then the
// symbols (if any) and their string table.
std::string pe_file(const std::vector<Section>& sections, std::uint32_t signature = 0x4550,
                    const std::vector<Symbol>& symbols = {});

// The code section of the usual layout: addresses 0x1000 to 0x801000.
constexpr std::uint32_t CODE_START = 0x1000;
constexpr std::uint32_t CODE_END = 0x801000;

// The usual layout: a code section, the entry section and the string
// section; with symbols, their table.
std::string pe_with_stabs(const StabsTable& table, const std::vector<Symbol>& symbols = {});
