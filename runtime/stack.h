// Stack bounds of the running thread, which STACKCHECK keeps to.
#pragma once

#include <cstdint>

extern constinit thread_local std::uintptr_t STACKTOP;
extern constinit thread_local std::uint32_t STACKLENGTH;
extern constinit thread_local std::uintptr_t STACKBOTTOM;
constexpr std::uint32_t linked_stack_length = 262144;

std::uint32_t CHECKINITIALSTKLEN(std::uint32_t STKLEN);
