// The checks that checked code calls (runtime/checks.cpp). Each reports its
// failure at the point just after its own call.
#pragma once

#include <cstdint>

#include "runtime/linkage.h"

extern bool STACKERROR;

RTL_CHECK void IOCHECK();
RTL_NORETURN void RANGEERROR();
RTL_NORETURN void OVERFLOW();
RTL_CHECK void STACKCHECK(std::uint32_t STACK_SIZE);
