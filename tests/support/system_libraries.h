// The memory backend's libraries made the system's own, where it has a
// dynamic linker (elsewhere nothing loads): for tests and benchmarks of the
// backtrace service's native reader on the memory backend, which loads its
// library at the first lookup.
#pragma once

void load_system_libraries();
