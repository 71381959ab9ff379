// The legacy instruction prefixes of the x86 family, the same on i386 and
// x86-64: what an instruction's decoding skips before its opcode.
#pragma once

#include <cstdint>

inline bool is_instruction_prefix(std::uint8_t b) {
    switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E:  // segment overrides
    case 0x64: case 0x65:                        // FS, GS
    case 0x66: case 0x67:                        // operand and address size
    case 0xF0: case 0xF2: case 0xF3:             // LOCK, REPNE, REP
        return true;
    default:
        return false;
    }
}
