// The STABS/PE lookup of the backtrace service over arbitrary files given as
// the program's own executable. Every backtrace line must start with the
// address and hold no control character (damaged texts cannot break the
// report's lines); where no debug information could be read it must be the address
// alone with the hook left on the plain formatter; where it could, the hook
// must be back. A read of the headers that runs short is a run-time error
// from inside the report (the I/O check below stands in for the run-time's
// and ends the lookup); anything else must not stop it.
//
// Input: two addresses to look up (4 bytes each, little-endian), then the
// file's bytes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/memory/memory_platform.h"
#include "runtime/checks.h"
#include "runtime/lineinfo/lineinfo.h"
#include "runtime/lineinfo/file.h"
#include "runtime/lineinfo/stabs.h"

namespace {

struct RunTimeError {
    std::uint16_t code;
};

}  // namespace

// The I/O check of the run-time ends the process with a report; here it ends
// the lookup, so that the next input starts afresh.
void IOCHECK() {
    if (INOUTRES == 0) return;
    const std::uint16_t code = INOUTRES;
    INOUTRES = 0;
    throw RunTimeError{code};
}

namespace {

const std::string& file_path() {
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("massiv-fuzz-lineinfo-" + std::to_string(getpid()) + ".exe"))
            .string();
    return path;
}

std::uint32_t u32_at(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

[[noreturn]] void fail(const char* what, std::uint32_t address, const SHORTSTRING& line) {
    std::fprintf(stderr, "%s: address %08X, line \"%.*s\"\n", what, address, int(line.LENGTH), line.CHARS);
    std::abort();
}

void look_up(std::uint32_t address) {
    const SHORTSTRING line =
        STABBACKTRACESTR(reinterpret_cast<CODEPOINTER>(std::uintptr_t{address}));
    SHORTSTRING bare;
    bare.append("  $");
    bare.append(HEXSTR(address, 8));
    if (line.view().substr(0, bare.LENGTH) != bare.view()) fail("line does not start with the address", address, line);
    for (std::uint8_t i = 0; i < line.LENGTH; i++)
        if (static_cast<unsigned char>(line.CHARS[i]) < 32) fail("a control character in the line", address, line);
    if (debug_file_open()) {
        if (BACKTRACESTRFUNC != STABBACKTRACESTR) fail("hook not put back", address, line);
    } else {
        if (line.view() != bare.view()) fail("no debug information, yet more than the address", address, line);
        if (BACKTRACESTRFUNC != SYSBACKTRACESTR) fail("hook not left on the plain formatter", address, line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const std::uint32_t first = u32_at(data);
    const std::uint32_t second = u32_at(data + 4);
    {
        std::ofstream out(file_path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 8), static_cast<std::streamsize>(size - 8));
    }
    memory_platform::set_module_file_name(file_path());
    INOUTRES = 0;
    LINEINFO_init();
    try {
        look_up(first);
        look_up(second);  // the file stays open between lookups
    } catch (const RunTimeError& error) {
        if (BACKTRACESTRFUNC != SYSBACKTRACESTR) {
            std::fprintf(stderr, "run-time error %u with the hook not on the plain formatter\n", error.code);
            std::abort();
        }
    }
    INOUTRES = 0;
    if (debug_file_open())
        close_debug_file();
    INOUTRES = 0;
    BACKTRACESTRFUNC = SYSBACKTRACESTR;
    return 0;
}
