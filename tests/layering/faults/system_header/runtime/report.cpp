// The report, writing straight to a descriptor.
#include "runtime/report.h"
#include <unistd.h>

void write_report(const char* s, int n) { write(1, s, n); }
