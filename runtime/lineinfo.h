// The backtrace service: backtrace lines with function, source file and line
// read from the program's own debug information.
#pragma once

#include <cstdint>

#include "runtime/system.h"
#include "textio/shortstring.h"

void LINEINFO_init();
void LINEINFO_finalize();
SHORTSTRING STABBACKTRACESTR(CODEPOINTER ADDR);
bool GETLINEINFO(std::uintptr_t ADDR, SHORTSTRING& FUNC, SHORTSTRING& SOURCE, std::int32_t& LINE);
