// The memory backend's libraries made the system's own (native build): for
// tests and benchmarks of the backtrace service's reader on the memory
// backend, which loads its library at the first lookup.
#pragma once

void load_system_libraries();
