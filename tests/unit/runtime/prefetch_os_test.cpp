// IS_PREFETCH and ReadProcessMemory on the real process (the program's own
// backend): readable bytes are read as they are, and an unmapped address
// makes the read fail instead of faulting.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "runtime/faults.h"
#include "tests/unit/runtime/prefetch_cases.h"

namespace {

TEST(IsPrefetchOnTheProcess, TableOfByteStrings) {
    for (const PrefetchCase& c : prefetch_cases()) {
        std::uint8_t code[16];
        std::memcpy(code, c.bytes.data(), sizeof code);
        EXPECT_EQ(IS_PREFETCH(code), c.prefetch) << c.name;
    }
}

// The lowest 64 KiB of the address space are never mapped, on Windows as on
// Linux.
const std::uintptr_t UNMAPPED[] = {0x0, 0x10, 0x1000, 0xFFF8};

TEST(IsPrefetchOnTheProcess, UnmappedAddressIsNoPrefetch) {
    for (std::uintptr_t address : UNMAPPED)
        EXPECT_FALSE(IS_PREFETCH(reinterpret_cast<CODEPOINTER>(address))) << address;
}

TEST(ReadProcessMemoryOnTheProcess, ReadsOwnMemoryAndFailsOnUnmapped) {
    const char source[16] = "readable bytes";
    char target[16] = {};
    std::size_t read = 0;
    ASSERT_TRUE(platform::ReadProcessMemory(platform::GetCurrentProcess(), source, target, sizeof target, &read));
    EXPECT_EQ(read, sizeof target);
    EXPECT_EQ(std::memcmp(source, target, sizeof target), 0);

    for (std::uintptr_t address : UNMAPPED) {
        read = 99;
        EXPECT_FALSE(platform::ReadProcessMemory(platform::GetCurrentProcess(),
                                                 reinterpret_cast<const void*>(address), target, 16, &read));
        EXPECT_EQ(read, 0u);
    }
}

}  // namespace
