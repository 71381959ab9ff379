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

constexpr int SYMBOL_SIZE = 18;
constexpr int SYMBOLS_PER_BLOCK = 680;
constexpr std::uint16_t TYPE_FUNCTION = 0x20;
constexpr std::uint8_t CLASS_EXTERNAL = 2;
constexpr std::uint8_t CLASS_STATIC = 3;

std::uint32_t u32_at(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

std::uint16_t u16_at(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint8_t BLOCK[SYMBOLS_PER_BLOCK * SYMBOL_SIZE];

}  // namespace

RoutineSymbols routine_symbols_around(const PeLayout& LAYOUT, std::uint64_t ADDR) {
    RoutineSymbols found;
    if (LAYOUT.symbol_count <= 0)
        return found;
    debug_file_seek(LAYOUT.symbols_at);
    std::int64_t left = LAYOUT.symbol_count;
    int aux_left = 0;  // auxiliary records of the last symbol still to skip
    while (left > 0) {
        const std::int64_t want = left < SYMBOLS_PER_BLOCK ? left : SYMBOLS_PER_BLOCK;
        const std::int64_t got = debug_file_read_some(BLOCK, want * SYMBOL_SIZE) / SYMBOL_SIZE;
        // A file that ends before its symbol count ends the scan.
        if (got == 0)
            break;
        for (std::int64_t i = 0; i < got; i++) {
            const std::uint8_t* symbol = BLOCK + i * SYMBOL_SIZE;
            if (aux_left > 0) {
                --aux_left;
                continue;
            }
            aux_left = symbol[17];
            const int section = static_cast<std::int16_t>(u16_at(symbol + 12));
            const std::uint8_t storage = symbol[16];
            if (u16_at(symbol + 14) != TYPE_FUNCTION || section < 1 || section > MAXCODESECTIONS ||
                !LAYOUT.section_code[section - 1] || (storage != CLASS_EXTERNAL && storage != CLASS_STATIC))
                continue;
            const std::uint64_t start = LAYOUT.section_base[section - 1] + u32_at(symbol + 8);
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

void set_symbol_name(SHORTSTRING& FUNC, const PeLayout& LAYOUT, const RoutineSymbols& SYMBOLS) {
    char name[MAXTEXT + 2];
    int n = 0;
    if (u32_at(SYMBOLS.name) != 0) {
        // Up to 8 characters in the record itself.
        std::memcpy(name, SYMBOLS.name, sizeof SYMBOLS.name);
        n = text_length(name, sizeof SYMBOLS.name);
    } else {
        // A longer one in the string table behind the symbols, whose first
        // four bytes give its size.
        const std::int64_t table = LAYOUT.symbols_at + LAYOUT.symbol_count * SYMBOL_SIZE;
        const std::uint32_t at = u32_at(SYMBOLS.name + 4);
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
