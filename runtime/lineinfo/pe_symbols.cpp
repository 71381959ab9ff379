// The COFF symbol table of the program's PE file, as the STABS reader uses
// it: the routine symbols around an address. STABS says nowhere where a
// routine ends, and leaves some routines without a function entry (the
// clones the compiler makes of lambdas and of member functions of local
// classes); the symbol table has the start and name of every routine.
#include "runtime/lineinfo/stabs.h"

#include <cstring>

#include "runtime/lineinfo/file.h"
#include "runtime/lineinfo/lineinfo.h"

namespace {

constexpr int symbol_size = 18;
constexpr int symbols_per_block = 680;
constexpr std::uint16_t type_function = 0x20;
constexpr std::uint8_t class_external = 2;
constexpr std::uint8_t class_static = 3;

std::uint32_t u32_at(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

std::uint16_t u16_at(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint8_t block[symbols_per_block * symbol_size];

}  // namespace

RoutineSymbols routine_symbols_around(const PeLayout& layout, std::uint64_t ADDR) {
    RoutineSymbols found;
    if (layout.symbol_count <= 0)
        return found;
    debug_file_seek(layout.symbols_at);
    std::int64_t left = layout.symbol_count;
    int aux_left = 0;  // auxiliary records of the last symbol still to skip
    while (left > 0) {
        const std::int64_t want = left < symbols_per_block ? left : symbols_per_block;
        const std::int64_t got = debug_file_read_some(block, want * symbol_size) / symbol_size;
        // A file that ends before its symbol count ends the scan.
        if (got == 0)
            break;
        for (std::int64_t i = 0; i < got; i++) {
            const std::uint8_t* symbol = block + i * symbol_size;
            if (aux_left > 0) {
                --aux_left;
                continue;
            }
            aux_left = symbol[17];
            const int section = static_cast<std::int16_t>(u16_at(symbol + 12));
            const std::uint8_t storage = symbol[16];
            if (u16_at(symbol + 14) != type_function || section < 1 || section > max_code_sections ||
                !layout.section_code[section - 1] || (storage != class_external && storage != class_static))
                continue;
            const std::uint64_t start = layout.section_base[section - 1] + u32_at(symbol + 8);
            if (start > ADDR) {
                if (start < found.above)
                    found.above = start;
            } else if (!found.found || start > found.below) {
                if (found.found)
                    found.before_below = found.below;
                found.found = true;
                found.below = start;
                std::memcpy(found.name, symbol, sizeof found.name);
            } else if (start < found.below && start > found.before_below) {
                found.before_below = start;
            }
        }
        left -= got;
    }
    return found;
}

void set_symbol_name(SHORTSTRING& FUNC, const PeLayout& layout, const RoutineSymbols& symbols) {
    char name[MAXTEXT + 2];
    int n = 0;
    if (u32_at(symbols.name) != 0) {
        // Up to 8 characters in the record itself.
        std::memcpy(name, symbols.name, sizeof symbols.name);
        n = text_length(name, sizeof symbols.name);
    } else {
        // A longer one in the string table behind the symbols, whose first
        // four bytes give its size.
        const std::int64_t table = layout.symbols_at + layout.symbol_count * symbol_size;
        const std::uint32_t at = u32_at(symbols.name + 4);
        std::uint8_t size_bytes[4] = {};
        debug_file_seek(table);
        const std::uint32_t size = debug_file_read_some(size_bytes, 4) == 4 ? u32_at(size_bytes) : 0;
        if (at >= 4 && at < size) {
            const std::uint32_t room = size - at < MAXTEXT + 1 ? size - at : MAXTEXT + 1;
            debug_file_seek(table + at);
            const std::int64_t got = debug_file_read_some(name, room);
            n = text_length(name, got);
        }
    }
    name[n] = 0;
    // The compiler puts an underscore in front of every name on this
    // platform; the debug entries and the source have none.
    set_debug_name(FUNC, name[0] == '_' ? name + 1 : name);
}
