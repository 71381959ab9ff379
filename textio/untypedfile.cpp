// Untyped files over the platform's file functions.
#include "textio/untypedfile.h"

#include <cstring>

#include "platform/platform.h"
#include "textio/sysfile.h"

// Keeps a file as a FILEREC that ASSIGN prepares, RESET opens and CLOSE returns to FMCLOSED. The
// positioning, reading and closing calls first pass through ready, so the first failure stays in
// the shared INOUTRES and turns later calls into no-ops until it is cleared. RECSIZE converts
// between record counts and the byte offsets the platform calls take. Reads go through read_bytes,
// which hides partial reads from both BLOCKREAD forms.
std::uint8_t FILEMODE = 2;

namespace {

constexpr std::uint16_t READ_PAST_END = 100;
constexpr std::uint16_t NOT_ASSIGNED = 102;
constexpr std::uint16_t NOT_OPEN = 103;
constexpr std::uint16_t NOT_OPEN_FOR_INPUT = 104;

bool is_open(const FILEREC& F) {
    return F.MODE == FMINPUT || F.MODE == FMOUTPUT || F.MODE == FMINOUT;
}

// An operation on an open file does nothing while a result is pending, and
// leaves NOT_OPEN for a file that is not open.
bool ready(const FILEREC& F) {
    if (INOUTRES == 0 && !is_open(F))
        INOUTRES = NOT_OPEN;
    return INOUTRES == 0;
}

// Reading needs a file open for input besides.
bool ready_to_read(const FILEREC& F) {
    // FMOUTPUT counts as open in ready, so it is refused here first; the code set makes ready
    // return false.
    if (INOUTRES == 0 && F.MODE == FMOUTPUT)
        INOUTRES = NOT_OPEN_FOR_INPUT;
    return ready(F);
}

platform::DWORD access_of(std::uint8_t mode) {
    switch (mode & 3) {
    case 0: return platform::GENERIC_READ;
    case 1: return platform::GENERIC_WRITE;
    default: return platform::GENERIC_READ | platform::GENERIC_WRITE;
    }
}

// Sharing bits 0x20 and 0 both reach the default. A FILEMODE of 0x42 opens for reading and writing
// and shares both.
platform::DWORD sharing_of(std::uint8_t mode) {
    switch (mode & 0xF0) {
    case 0x10: return 0;
    case 0x30: return platform::FILE_SHARE_WRITE;
    case 0x40: return platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE;
    default: return platform::FILE_SHARE_READ;
    }
}

std::int32_t mode_of(std::uint8_t mode) {
    switch (mode & 3) {
    case 0: return FMINPUT;
    case 1: return FMOUTPUT;
    default: return FMINOUT;
    }
}

// Reads up to WANT bytes, going on after partial reads; returns the bytes
// read, or -1 after a failure (left in INOUTRES).
std::int64_t read_bytes(THANDLE handle, char* buf, std::int64_t want) {
    std::int64_t total = 0;
    while (total < want) {
        std::int64_t left = want - total;
        // A DWORD holds 32 bits, so large requests are split: 3 GiB takes at least three reads of
        // 1 GiB.
        auto chunk = static_cast<platform::DWORD>(left > 0x40000000 ? 0x40000000 : left);
        platform::DWORD got = 0;
        if (!platform::ReadFile(handle, buf + total, chunk, &got, nullptr)) {
            if (platform::GetLastError() == platform::ERROR_HANDLE_EOF)
                break;
            take_os_error();
            return -1;
        }
        // A successful read of zero bytes marks the end of the file; without this exit the loop
        // would never finish.
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

}  // namespace

void ASSIGN(FILEREC& F, const char* P) {
    std::memset(&F, 0, sizeof F);
    F.HANDLE = UNUSEDHANDLE;
    F.MODE = FMCLOSED;
    F.RECSIZE = 128;
    // The limit of 255 characters keeps a place for the terminator in NAME.
    int n = ansi_to_wide(P, static_cast<int>(std::strlen(P)), F.NAME, FILERECNAMELENGTH - 1);
    F.NAME[n] = 0;
}

void RESET(FILEREC& F, std::int32_t L) {
    if (INOUTRES != 0)
        return;
    if (is_open(F))
        CLOSE(F);
    else if (F.MODE != FMCLOSED)
        INOUTRES = NOT_ASSIGNED;
    // Stops here if CLOSE failed or the record was in no known mode, such as one never passed to
    // ASSIGN.
    if (INOUTRES != 0)
        return;
    if (L <= 0) {
        INOUTRES = NOT_ASSIGNED;
        return;
    }
    platform::HANDLE h = platform::CreateFileW(F.NAME, access_of(FILEMODE), sharing_of(FILEMODE),
                                               nullptr, platform::OPEN_EXISTING, 0, 0);
    if (h == platform::INVALID_HANDLE_VALUE) {
        take_os_error();
        return;
    }
    F.HANDLE = h;
    F.MODE = mode_of(FILEMODE);
    F.RECSIZE = L;
}

std::int64_t FILESIZE(FILEREC& F) {
    if (!ready(F))
        return 0;
    std::int64_t here = 0;
    std::int64_t end = 0;
    // The size is found by moving to the end, so the last call restores the position for the next
    // read.
    if (!platform::SetFilePointerEx(F.HANDLE, 0, &here, platform::FILE_CURRENT) ||
        !platform::SetFilePointerEx(F.HANDLE, 0, &end, platform::FILE_END) ||
        !platform::SetFilePointerEx(F.HANDLE, here, nullptr, platform::FILE_BEGIN)) {
        take_os_error();
        return 0;
    }
    // A trailing partial record is dropped: 1000 bytes in records of 128 give 7.
    return end / F.RECSIZE;
}

void SEEK(FILEREC& F, std::int64_t N) {
    if (!ready(F))
        return;
    if (!platform::SetFilePointerEx(F.HANDLE, N * F.RECSIZE, nullptr, platform::FILE_BEGIN))
        take_os_error();
}

void BLOCKREAD(FILEREC& F, void* BUF, std::int64_t COUNT, std::int64_t& RESULT) {
    RESULT = 0;
    if (!ready_to_read(F) || COUNT <= 0)
        return;
    std::int64_t got = read_bytes(F.HANDLE, static_cast<char*>(BUF), COUNT * F.RECSIZE);
    // With records of 128, 300 bytes read give 2; a failure's -1 leaves RESULT at 0.
    if (got > 0)
        RESULT = got / F.RECSIZE;
}

void BLOCKREAD(FILEREC& F, void* BUF, std::int64_t COUNT) {
    std::int64_t result = 0;
    BLOCKREAD(F, BUF, COUNT, result);
    // An earlier code is kept, and a COUNT of zero or less is no error.
    if (INOUTRES == 0 && result < COUNT)
        INOUTRES = READ_PAST_END;
}

void CLOSE(FILEREC& F) {
    if (!ready(F))
        return;
    // The record is closed even when the OS refuses: its handle is unusable.
    if (!platform::CloseHandle(F.HANDLE))
        take_os_error();
    F.HANDLE = UNUSEDHANDLE;
    F.MODE = FMCLOSED;
}
