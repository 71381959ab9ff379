/*
 * Declares a routine with C linkage, so its symbol is unmangled.
 */
#pragma once
extern "C" void CRT_init();
