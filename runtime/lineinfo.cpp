// The backtrace service's unit and its line formatter; the lookup itself is
// the build's reader (lineinfo_stabs.cpp or lineinfo_dwarf.cpp).
#include "runtime/lineinfo.h"

#include "platform/platform.h"
#include "runtime/report.h"
#include "textio/untypedfile.h"

bool OPENED = false;
FILEREC F = {UNUSEDHANDLE, FMCLOSED, 1, {}};

void LINEINFO_init() {
    BACKTRACESTRFUNC = STABBACKTRACESTR;
}

void LINEINFO_finalize() {
    if (OPENED)
        CLOSESTABS();
}

void own_executable_name(char (&NAME)[256]) {
    platform::DWORD n = platform::GetModuleFileNameA(0, NAME, 255);
    NAME[n < 255 ? n : 255] = 0;
}

bool OPENSTABS() {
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
    CLOSESTABS();
    return false;
}

SHORTSTRING STABBACKTRACESTR(CODEPOINTER ADDR) {
    // A report started from inside the lookup writes plain addresses.
    TBACKTRACESTRFUNC STORE = BACKTRACESTRFUNC;
    BACKTRACESTRFUNC = SYSBACKTRACESTR;

    SHORTSTRING FUNC;
    SHORTSTRING SOURCE;
    std::int32_t LINE = 0;
    auto address = reinterpret_cast<std::uintptr_t>(ADDR);
    GETLINEINFO(address, FUNC, SOURCE, LINE);

    SHORTSTRING result;
    result.append("  $");
    result.append(address_hex(ADDR));
    if (!FUNC.empty()) {
        result.append("  ");
        result.append(FUNC);
    }
    if (!SOURCE.empty()) {
        if (!FUNC.empty())
            result.append(", ");
        if (LINE != 0) {
            SHORTSTRING number;
            INT_STR(LINE, number);
            result.append(" line ");
            result.append(number);
        }
        result.append(" of ");
        result.append(SOURCE);
    }

    // Without debug information the hook stays SYSBACKTRACESTR for the rest of
    // the run.
    if (OPENED)
        BACKTRACESTRFUNC = STORE;
    return result;
}
