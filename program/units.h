// The program's own units that its unit table names (program/units.cpp).
#pragma once

void RESOURCETABLES_init();      // table entry 3: this program has no
void RESOURCETABLES_finalize();  // resource string tables
