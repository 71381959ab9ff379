// IS_PREFETCH on the memory backend: the bytes are read with
// ReadProcessMemory, which here succeeds only where the test allows it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory/memory_platform.h"
#include "platform/memory/memory_process.h"
#include "runtime/faults.h"
#include "tests/unit/runtime/prefetch_cases.h"

namespace {

TEST(IsPrefetch, ReadsSixteenBytesAndScansAtMostFifteen) {
    for (const PrefetchCase& c : prefetch_cases()) {
        memory_platform::reset();
        std::uint8_t code[16];
        std::memcpy(code, c.bytes.data(), sizeof code);
        memory_platform::make_readable(code, sizeof code);
        EXPECT_EQ(IS_PREFETCH(code), c.prefetch) << c.name;
    }
}

TEST(IsPrefetch, UnreadableInstructionIsNoPrefetch) {
    memory_platform::reset();
    std::uint8_t code[16] = {0x0F, 0x18, 0x00};
    EXPECT_FALSE(IS_PREFETCH(code));  // nothing readable
    // Fifteen readable bytes are not enough: the read of sixteen fails.
    memory_platform::make_readable(code, 15);
    EXPECT_FALSE(IS_PREFETCH(code));
    memory_platform::make_readable(code, 16);
    EXPECT_TRUE(IS_PREFETCH(code));
}

}  // namespace
