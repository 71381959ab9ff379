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
        close_debug_file();
}

SHORTSTRING STABBACKTRACESTR(CODEPOINTER ADDR) {
    // A report started from inside the lookup writes plain addresses.
    TBACKTRACESTRFUNC STORE = BACKTRACESTRFUNC;
    BACKTRACESTRFUNC = SYSBACKTRACESTR;

    SHORTSTRING FUNC;
    SHORTSTRING SOURCE;
    std::int32_t LINE = 0;
    // The place of the call before a return address, or of the faulting
    // instruction itself.
    GETLINEINFO(backtrace_place(ADDR), FUNC, SOURCE, LINE);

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
