// The native reader where its library cannot be loaded (the memory backend
// loads no library): every line is the address alone, from the first on, and
// the hook goes back to the default formatter; no error is raised.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/memory/memory_platform.h"
#include "runtime/lineinfo/file.h"
#include "runtime/lineinfo/lineinfo.h"
#include "runtime/reset.h"
#include "textio/text_driver.h"

namespace {

extern "C" __attribute__((noinline)) int no_libdw_probe() { return 7; }

TEST(NoLibdw, LinesAreAddressesAlone) {
    memory_platform::reset();
    reset_io_state();
    memory_platform::set_module_file_name("/proc/self/exe");
    LINEINFO_init();
    void* address = reinterpret_cast<void*>(&no_libdw_probe);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(address)));

    SHORTSTRING FUNC, SOURCE;
    std::int32_t LINE = -1;
    EXPECT_FALSE(GETLINEINFO(reinterpret_cast<std::uintptr_t>(address), FUNC, SOURCE, LINE));
    EXPECT_TRUE(FUNC.empty());
    EXPECT_TRUE(SOURCE.empty());
    EXPECT_EQ(LINE, 0);
    for (int line = 0; line < 2; line++) {
        EXPECT_EQ(std::string(BACKTRACESTRFUNC(address).view()), std::string("  $") + hex);
        EXPECT_EQ(BACKTRACESTRFUNC, SYSBACKTRACESTR);
    }
    EXPECT_FALSE(debug_file_open());
    EXPECT_EQ(INOUTRES, 0);
    reset_runtime_state();
}

}  // namespace
