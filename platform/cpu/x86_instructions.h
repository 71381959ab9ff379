// What the fault paths decode of an x86 instruction, the same on i386 and
// x86-64: the legacy prefixes an instruction's decoding skips before its
// opcode, and the prefetch instructions.
#pragma once

#include <cstddef>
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

// Whether the instruction in bytes[0..count) is a prefetch (0F 0D or 0F 18
// after its prefixes). An instruction is at most 15 bytes long: past them,
// or past the bytes given, it is none.
inline bool is_prefetch_instruction(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < 15 && i + 1 < count; ++i) {
        if (is_instruction_prefix(bytes[i])) continue;
        return bytes[i] == 0x0F && (bytes[i + 1] == 0x0D || bytes[i + 1] == 0x18);
    }
    return false;
}
