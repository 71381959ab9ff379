// The base run-time's unit: stack bounds, standard streams and the end of
// standard input (runtime/startup.cpp).
#pragma once

void SYSINIT_UNIT();      // table entry 1: base run-time start-up
void SYSFINAL_UNIT();     // table entry 1: its finaliser
