// The build's reader over any program file of its kind (PE with STABS,
// ELF with DWARF): for each hexadecimal address read from the standard
// input, one line "ADDRESS|FUNC|SOURCE|LINE" with what GETLINEINFO gives for
// that very address (no adjustment for return addresses: the caller asks for
// the address it means).
//
//   lineinfo_places FILE < addresses
//
// Runs on the memory backend, whose files are the host's, so that the file
// read is the one named, not the program's own.
#include <cstdio>
#include <cstdlib>

#include "platform/memory/memory_platform.h"
#include "runtime/lineinfo/lineinfo.h"
#include "runtime/lineinfo/file.h"
#include "tests/support/system_libraries.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lineinfo_places FILE < addresses\n");
        return 2;
    }
    memory_platform::set_module_file_name(argv[1]);
    load_system_libraries();
    // Written in large pieces: a write per line costs more than its lookup.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    char text[64];
    while (std::fgets(text, sizeof text, stdin) != nullptr) {
        const unsigned long address = std::strtoul(text, nullptr, 16);
        SHORTSTRING FUNC, SOURCE;
        std::int32_t LINE = 0;
        if (!GETLINEINFO(address, FUNC, SOURCE, LINE)) {
            std::fprintf(stderr, "no debug information in %s\n", argv[1]);
            return 1;
        }
        std::printf("%08lX|%.*s|%.*s|%d\n", address, int(FUNC.LENGTH), FUNC.CHARS, int(SOURCE.LENGTH),
                    SOURCE.CHARS, int(LINE));
    }
    if (debug_file_open())
        close_debug_file();
    return 0;
}
