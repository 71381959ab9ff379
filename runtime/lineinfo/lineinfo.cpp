// The backtrace service's unit and its line formatter; the lookup itself is
// the build's reader (stabs.cpp or dwarf.cpp).
#include "runtime/lineinfo/lineinfo.h"

#include "runtime/lineinfo/file.h"
#include "runtime/report.h"
#include "textio/text_driver.h"

void LINEINFO_init() {
    BACKTRACESTRFUNC = STABBACKTRACESTR;
}

void LINEINFO_finalize() {
    if (debug_file_open())
        CLOSESTABS();
}

SHORTSTRING STABBACKTRACESTR(CODEPOINTER ADDR) {
    // A report started from inside the lookup writes plain addresses.
    TBACKTRACESTRFUNC STORE = BACKTRACESTRFUNC;
    BACKTRACESTRFUNC = SYSBACKTRACESTR;

    SHORTSTRING FUNC;
    SHORTSTRING SOURCE;
    std::int32_t LINE = 0;
    auto address = reinterpret_cast<std::uintptr_t>(ADDR);
#ifdef MASSIV_LOOKUP_EXACT
    // This build's reader names the instruction that holds the address it is
    // given; a return address follows its call, whose place the line names.
    GETLINEINFO(address - 1, FUNC, SOURCE, LINE);
#else
    GETLINEINFO(address, FUNC, SOURCE, LINE);
#endif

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
    if (debug_file_open())
        BACKTRACESTRFUNC = STORE;
    return result;
}
