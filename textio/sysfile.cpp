// The plain-handle driver: writes and reads text over an OS handle. The
// standard handles take the console write and read, and UTF-8 where they turn
// out to be no console (redirected to a file or a pipe); other handles are
// files in the stream's encoding.
#include "textio/sysfile.h"

#include "platform/platform.h"
#include "textio/text_driver.h"

namespace {

using platform::DWORD;

TFILEENCODING effective(TFILEENCODING ENCODING) {
    return ENCODING == FEDEFAULT ? DEFAULTFILEENCODING : ENCODING;
}

// Writes bytes to a file handle; returns how many were taken, 0 on failure.
std::int32_t write_bytes(THANDLE H, const void* bytes, DWORD count) {
    DWORD done = 0;
    if (!platform::WriteFile(H, bytes, count, &done, nullptr)) {
        take_os_error();
        return 0;
    }
    return static_cast<std::int32_t>(done);
}

// Writes 16-bit text as UTF-8, in pieces that fit a local buffer; a piece
// never ends between the two halves of a surrogate pair. Returns LEN, or 0
// on failure.
std::int32_t write_utf8(THANDLE H, const WIDECHAR* ADDR, std::int32_t LEN) {
    char bytes[TEXTRECBUFSIZE * 3];  // at most three bytes per UTF-16 unit
    std::int32_t left = LEN;
    while (left > 0) {
        int piece = left < TEXTRECBUFSIZE ? left : TEXTRECBUFSIZE;
        if (piece < left && ADDR[piece - 1] >= 0xD800 && ADDR[piece - 1] <= 0xDBFF) --piece;
        int n = platform::WideCharToMultiByte(platform::CP_UTF8, 0, ADDR, piece, bytes,
                                              sizeof bytes, nullptr, nullptr);
        if (write_bytes(H, bytes, static_cast<DWORD>(n)) != n) return 0;
        ADDR += piece;
        left -= piece;
    }
    return LEN;
}

// The console calls refuse a handle that is no console with this error.
bool no_console() { return platform::GetLastError() == platform::ERROR_INVALID_HANDLE; }

// The bytes of a UTF-8 sequence that the last read of a redirected standard
// input cut off; they come first in the next read.
char pending_utf8[4];
int pending_count = 0;

// How many of the bytes form whole UTF-8 sequences: a lead byte near the end
// whose continuation has not arrived yet is held back. Malformed bytes count
// as whole; the decoding turns them into U+FFFD.
int whole_sequences(const char* bytes, int count) {
    for (int back = 1; back <= 3 && back <= count; ++back) {
        auto c = static_cast<unsigned char>(bytes[count - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? count - back : count;
    }
    return count;
}

// Reads a redirected standard input: UTF-8 bytes decoded, an incomplete
// sequence at the end kept for the next read, unless the input has ended.
bool read_utf8(THANDLE H, WIDECHAR* ADDR, std::int32_t LEN, DWORD& done) {
    char bytes[TEXTRECBUFSIZE];
    if (LEN > TEXTRECBUFSIZE) LEN = TEXTRECBUFSIZE;
    int count = pending_count;
    for (int i = 0; i < count; ++i) bytes[i] = pending_utf8[i];
    pending_count = 0;
    int whole = 0;
    // Read until a whole sequence is there or the input ends; no more bytes
    // than LEN in all, since each gives at most one UTF-16 unit.
    while (whole == 0) {
        DWORD got = 0;
        bool ok = platform::ReadFile(H, bytes + count, static_cast<DWORD>(LEN - count), &got, nullptr);
        if (!ok && count == 0) return false;
        if (!ok || got == 0) {
            whole = count;  // the input has ended: a cut-off sequence too is decoded
            break;
        }
        count += static_cast<int>(got);
        whole = whole_sequences(bytes, count);
    }
    for (int i = whole; i < count; ++i) pending_utf8[pending_count++] = bytes[i];
    done = whole == 0 ? 0
                      : static_cast<DWORD>(platform::MultiByteToWideChar(
                            platform::CP_UTF8, 0, bytes, whole, ADDR, LEN));
    return true;
}

}  // namespace

void clear_pending_utf8() { pending_count = 0; }

void ERRNO2INOUTRES() {
    std::int32_t code = ERRNO;
    if (code >= 19 && code <= 31) {
        code += 131;
    } else if (code == 32 || code == 145 || code == 183) {
        code = 5;
    }
    ERRNO = 0;
    INOUTRES = static_cast<std::uint16_t>(code);
}

void take_os_error() {
    ERRNO = static_cast<std::int32_t>(platform::GetLastError());
    ERRNO2INOUTRES();
}

void install_file_driver(TEXT& T) {
    T.CLOSEFUNC = FILECLOSEFUNC;
    if (T.MODE == FMINPUT) {
        T.INOUTFUNC = FILEREADFUNC;
    } else {
        T.INOUTFUNC = FILEWRITEFUNC;
        // Only interactive devices are written at every statement's end.
        if (DO_ISDEVICE(T.HANDLE)) T.FLUSHFUNC = FILEWRITEFUNC;
    }
}

std::int32_t DO_WRITE_TEXT(THANDLE H, const WIDECHAR* ADDR, std::int32_t LEN, TFILEENCODING ENCODING) {
    if (H == STDOUTPUTHANDLE || H == STDERRORHANDLE) {
        DWORD written = 0;
        if (platform::WriteConsoleW(H, ADDR, static_cast<DWORD>(LEN), &written, nullptr)) {
            return static_cast<std::int32_t>(written);
        }
        if (!no_console()) {
            take_os_error();
            return 0;
        }
        // Redirected to a file or a pipe: the same text as UTF-8 bytes.
        return write_utf8(H, ADDR, LEN);
    }
    switch (effective(ENCODING)) {
        case FEUTF16:
            return write_bytes(H, ADDR, static_cast<DWORD>(LEN) * 2) / 2;
        case FEUTF8:
            return write_utf8(H, ADDR, LEN);
        default: {
            char bytes[TEXTRECBUFSIZE];
            std::int32_t total = 0;
            while (LEN > 0) {
                int piece = LEN < TEXTRECBUFSIZE ? LEN : TEXTRECBUFSIZE;
                int n = platform::WideCharToMultiByte(platform::CP_ACP, 0, ADDR, piece, bytes,
                                                      sizeof bytes, nullptr, nullptr);
                std::int32_t done = write_bytes(H, bytes, static_cast<DWORD>(n));
                total += done;
                if (done != n) break;
                ADDR += piece;
                LEN -= piece;
            }
            return total;
        }
    }
}

std::int32_t DO_READ_TEXT(THANDLE H, WIDECHAR* ADDR, std::int32_t LEN, TFILEENCODING ENCODING) {
    DWORD done = 0;
    bool ok;
    bool console = H == STDINPUTHANDLE;
    char bytes[TEXTRECBUFSIZE];
    TFILEENCODING encoding = effective(ENCODING);
    if (console) {
        ok = platform::ReadConsoleW(H, ADDR, static_cast<DWORD>(LEN), &done, nullptr);
        // Redirected from a file or a pipe: UTF-8 text.
        if (!ok && no_console()) ok = read_utf8(H, ADDR, LEN, done);
    } else if (encoding == FEUTF16) {
        ok = platform::ReadFile(H, ADDR, static_cast<DWORD>(LEN) * 2, &done, nullptr);
        done /= 2;
    } else {
        if (LEN > TEXTRECBUFSIZE) LEN = TEXTRECBUFSIZE;
        ok = platform::ReadFile(H, bytes, static_cast<DWORD>(LEN), &done, nullptr);
    }
    if (!ok) {
        ERRNO = static_cast<std::int32_t>(platform::GetLastError());
        if (ERRNO == platform::ERROR_BROKEN_PIPE) {
            ERRNO = 0;  // the writer went away: the end of the input
        } else {
            ERRNO2INOUTRES();
        }
        return 0;
    }
    if (console || encoding == FEUTF16) return static_cast<std::int32_t>(done);
    platform::UINT page = encoding == FEUTF8 ? platform::CP_UTF8 : platform::CP_ACP;
    if (done == 0) return 0;
    return platform::MultiByteToWideChar(page, 0, bytes, static_cast<int>(done), ADDR, LEN);
}

bool DO_ISDEVICE(THANDLE HANDLE) { return platform::GetFileType(HANDLE) == platform::FILE_TYPE_CHAR; }

void DO_CLOSE(THANDLE HANDLE) {
    if (!DO_ISDEVICE(HANDLE)) platform::CloseHandle(HANDLE);
}

// ---- Driver operations -----------------------------------------------------

std::int16_t FILEWRITEFUNC(TEXT& T) {
    if (T.BUFPOS != 0) {
        std::int32_t n = DO_WRITE_TEXT(T.HANDLE, T.BUFPTR, T.BUFPOS, T.ENCODING);
        if (n != T.BUFPOS) INOUTRES = 101;
    }
    T.BUFPOS = 0;
    return 0;
}

std::int16_t FILEREADFUNC(TEXT& T) {
    T.BUFEND = DO_READ_TEXT(T.HANDLE, T.BUFPTR, T.BUFSIZE, T.ENCODING);
    T.BUFPOS = 0;
    return 0;
}

std::int16_t FILECLOSEFUNC(TEXT& T) {
    DO_CLOSE(T.HANDLE);
    T.HANDLE = UNUSEDHANDLE;
    return 0;
}

// Opens the stream's file by its name: for reading, or created anew for
// writing; a stream opened for appending starts at the file's end.
std::int16_t FILEOPENFUNC(TEXT& T) {
    DWORD access = platform::GENERIC_READ;
    DWORD disposition = platform::OPEN_EXISTING;
    if (T.MODE == FMOUTPUT) {
        access = platform::GENERIC_WRITE;
        disposition = platform::CREATE_ALWAYS;
    } else if (T.MODE == FMAPPEND) {
        access = platform::GENERIC_WRITE;
        disposition = platform::OPEN_ALWAYS;
    }
    THANDLE h = platform::CreateFileW(T.NAME, access, platform::FILE_SHARE_READ, nullptr,
                                      disposition, 0, 0);
    if (h == platform::INVALID_HANDLE_VALUE) {
        take_os_error();
        return 0;
    }
    T.HANDLE = h;
    if (T.MODE == FMAPPEND) {
        platform::SetFilePointerEx(h, 0, nullptr, platform::FILE_END);
        T.MODE = FMOUTPUT;
    }
    install_file_driver(T);
    return 0;
}
