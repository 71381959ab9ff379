// The program's own executable as the backtrace service's reader reads it:
// an untyped file of 1-byte records, private to this file.
#include "runtime/lineinfo/file.h"

#include "platform/platform.h"
#include "runtime/checks.h"
#include "textio/untypedfile.h"

namespace {

bool OPENED = false;
FILEREC F = {UNUSEDHANDLE, FMCLOSED, 1, {}};

}  // namespace

void own_executable_name(char (&NAME)[256]) {
    platform::DWORD n = platform::GetModuleFileNameA(0, NAME, 255);
    NAME[n < 255 ? n : 255] = 0;
}

bool open_debug_file() {
    char name[256];
    own_executable_name(name);
    ASSIGN(F, name);
    std::uint8_t kept = FILEMODE;
    FILEMODE = 64;  // read only, no sharing restriction
    RESET(F, 1);
    FILEMODE = kept;

    std::uint16_t code = INOUTRES;
    INOUTRES = 0;
    if (code != 0)
        return false;

    OPENED = true;
    if (load_debug_information())
        return true;
    close_debug_file();
    return false;
}

void close_debug_file() {
    CLOSE(F);
    IOCHECK();
    OPENED = false;
}

bool debug_file_open() { return OPENED; }

std::int64_t debug_file_size() {
    std::int64_t size = FILESIZE(F);
    IOCHECK();
    return size;
}

void debug_file_seek(std::int64_t AT) {
    SEEK(F, AT);
    IOCHECK();
}

void debug_file_read(void* INTO, std::int64_t COUNT) {
    BLOCKREAD(F, INTO, COUNT);
    IOCHECK();
}

std::int64_t debug_file_read_some(void* INTO, std::int64_t COUNT) {
    std::int64_t got = 0;
    BLOCKREAD(F, INTO, COUNT, got);
    IOCHECK();
    return got;
}
