// TEMPORARY: stand-ins for the run-time pieces the backtrace service uses,
// until the run-time's own land. IOCHECK ends the "process" the way the
// memory backend does.
#include "platform/memory/memory_platform.h"
#include "runtime/system.h"

SHORTSTRING SYSBACKTRACESTR(CODEPOINTER ADDR) {
    SHORTSTRING s;
    s.append("  $");
    s.append(HEXSTR(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(ADDR)), 8));
    return s;
}

TBACKTRACESTRFUNC BACKTRACESTRFUNC = SYSBACKTRACESTR;

void IOCHECK() {
    if (INOUTRES == 0)
        return;
    std::uint16_t code = INOUTRES;
    INOUTRES = 0;
    throw memory_platform::ProcessExit{code};
}
