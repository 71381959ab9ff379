// The lookup over the STABS sections of the program's own PE file. The entry
// section is read block by block at each lookup and never held whole; the
// file stays open after the first lookup.
#include "runtime/lineinfo/stabs.h"

#include <cstring>

#include "runtime/lineinfo/lineinfo.h"
#include "runtime/lineinfo/file.h"

std::int32_t STABCNT = 0;
std::int32_t STABOFS = 0;
std::int32_t STABSTROFS = 0;
std::int32_t DIRLENGTH = 0;
TSTAB STABS[MAXSTABS] = {};
TSTAB FUNCSTAB = {}, LINESTAB = {}, DIRSTAB = {}, FILESTAB = {};
std::uint32_t PROCESSADDRESS = 0;
bool STABSFUNCTIONRELATIVE = true;

namespace {

constexpr std::uint32_t PE_SIGNATURE = 17744;  // "PE" and two zero bytes
constexpr int DOS_HEADER_SIZE = 64;
constexpr int PE_HEADERS_SIZE = 248;  // signature, file header, PE32 optional header
constexpr int SECTION_HEADER_SIZE = 40;

std::uint32_t u32_at(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

std::uint16_t u16_at(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Reads the zero-ended text at STRPOS of the string section into DEST, at
// most ROOM bytes; returns its length.
int read_text(std::int32_t STRPOS, char* DEST, int ROOM) {
    debug_file_seek(std::int64_t{STABSTROFS} + STRPOS);
    const std::int64_t got = debug_file_read_some(DEST, ROOM);
    return static_cast<int>(strnlen(DEST, static_cast<std::size_t>(got)));
}

// All 256 bytes to zero.
void clear_all(SHORTSTRING& S) {
    S = SHORTSTRING{};
}

}  // namespace

bool LOADPECOFF() {
    PROCESSADDRESS = 0;
    STABOFS = -1;
    STABSTROFS = -1;

    std::int64_t size = debug_file_size();
    if (size < DOS_HEADER_SIZE)
        return false;

    std::uint8_t dos[DOS_HEADER_SIZE];
    debug_file_read(dos, DOS_HEADER_SIZE);
    debug_file_seek(static_cast<std::int32_t>(u32_at(dos + 60)));

    std::uint8_t pe[PE_HEADERS_SIZE];
    debug_file_read(pe, PE_HEADERS_SIZE);
    if (u32_at(pe) != PE_SIGNATURE)
        return false;

    int sections = u16_at(pe + 6);
    for (int i = 0; i < sections; i++) {
        std::uint8_t header[SECTION_HEADER_SIZE];
        debug_file_read(header, SECTION_HEADER_SIZE);
        const std::uint8_t* name = header;
        if (name[1] == 's' && name[2] == 't' && name[4] == 'b') {
            if (name[5] == 's' && name[6] == 't') {
                STABSTROFS = static_cast<std::int32_t>(u32_at(header + 20));
            } else {
                STABOFS = static_cast<std::int32_t>(u32_at(header + 20));
                STABCNT = static_cast<std::int32_t>(u32_at(header + 16) / sizeof(TSTAB));
            }
        }
    }
    return STABOFS != -1 && STABSTROFS != -1;
}

bool load_debug_information() { return LOADPECOFF(); }

bool GETLINEINFO(std::uintptr_t ADDR, SHORTSTRING& FUNC, SHORTSTRING& SOURCE, std::int32_t& LINE) {
    clear_all(FUNC);
    clear_all(SOURCE);
    LINE = 0;
    if (!debug_file_open() && !OPENSTABS())
        return false;

    ADDR -= PROCESSADDRESS;
    FUNCSTAB = {};
    FILESTAB = {};
    DIRSTAB = {};
    LINESTAB = {};
    TSTAB LASTFUNC = {};
    bool FOUND = false;

    debug_file_seek(STABOFS);
    std::int32_t STABSLEFT = STABCNT;
    do {
        std::int64_t want = STABSLEFT < MAXSTABS ? STABSLEFT : MAXSTABS;
        const std::int64_t got = debug_file_read_some(STABS, want * std::int64_t{sizeof(TSTAB)});
        auto STABSCNT = static_cast<std::int32_t>(got / std::int64_t{sizeof(TSTAB)});
        // A file that ends before its entry count ends the scan.
        if (STABSCNT == 0)
            break;

        for (int i = 0; i < STABSCNT; i++) {
            TSTAB entry = STABS[i];
            switch (entry.NTYPE) {
            case N_FUNCTION:
                LASTFUNC = entry;
                if (entry.NVALUE <= ADDR && entry.NVALUE > FUNCSTAB.NVALUE) {
                    FUNCSTAB = entry;
                    LINESTAB = {};
                }
                break;
            case N_TEXTLINE:
            case N_DATALINE:
            case N_BSSLINE:
                if (entry.NTYPE == N_TEXTLINE && STABSFUNCTIONRELATIVE)
                    entry.NVALUE += LASTFUNC.NVALUE;
                if (entry.NVALUE <= ADDR && entry.NVALUE > LINESTAB.NVALUE) {
                    // A line that starts at the address itself is not the one
                    // the address belongs to: keep the nearest one below.
                    if (entry.NVALUE == ADDR)
                        FOUND = true;
                    else
                        LINESTAB = entry;
                }
                break;
            case N_SOURCEFILE:
            case N_INCLUDEFILE:
                if (entry.NVALUE <= ADDR && entry.NVALUE >= FILESTAB.NVALUE) {
                    // Two file entries in a row at one address name a
                    // directory and then a file.
                    if (entry.NVALUE == FILESTAB.NVALUE && entry.NTYPE == FILESTAB.NTYPE)
                        DIRSTAB = FILESTAB;
                    else
                        DIRSTAB = {};
                    FILESTAB = entry;
                    LINESTAB = {};
                    if (entry.NTYPE == N_SOURCEFILE) {
                        FUNCSTAB = {};
                        LASTFUNC = {};
                    }
                }
                break;
            default:
                break;
            }
        }
        STABSLEFT -= STABSCNT;
    } while (!FOUND && STABSLEFT > 0);

    LINE = LINESTAB.NDESC;

    if (DIRSTAB.NTYPE != 0) {
        DIRLENGTH = read_text(DIRSTAB.STRPOS, SOURCE.CHARS, MAXTEXT);
        SOURCE.LENGTH = static_cast<std::uint8_t>(DIRLENGTH);
    } else {
        DIRLENGTH = 0;
    }
    if (FILESTAB.NTYPE != 0) {
        int n = read_text(FILESTAB.STRPOS, SOURCE.CHARS + DIRLENGTH, MAXTEXT - DIRLENGTH);
        SOURCE.LENGTH = static_cast<std::uint8_t>(DIRLENGTH + n);
    }

    if (FUNCSTAB.NTYPE != 0) {
        // The text up to the colon is the name: C++ routines' mangled, so it
        // is shown demangled.
        char name[MAXTEXT + 1];
        int n = read_text(FUNCSTAB.STRPOS, name, MAXTEXT);
        const void* colon = std::memchr(name, ':', static_cast<std::size_t>(n));
        if (colon != nullptr)
            n = static_cast<int>(static_cast<const char*>(colon) - name);
        name[n] = 0;
        set_routine_name(FUNC, name);
    }
    return true;
}
