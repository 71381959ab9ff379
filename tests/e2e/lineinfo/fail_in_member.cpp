// A program whose failing routine is a C++ member function in a namespace,
// called from a routine of an anonymous namespace: the report names both as
// their source does, not by their mangled names. The lines the report must
// name are marked.
#include "runtime/checks.h"
#include "runtime/termination.h"
#include "runtime/units.h"

namespace listing {

volatile bool fail = true;

struct Table {
    int rows = 3;
    void show(int row) const;
};

void Table::show(int row) const {
    STACKCHECK(16);
    if (fail && row >= rows) RANGEERROR();  // error line
}

}  // namespace listing

namespace {

void show_after_last(const listing::Table& table) {
    table.show(table.rows);  // caller line
}

}  // namespace

int main() {
    INITIALIZEUNITS();
    listing::Table table;
    show_after_last(table);  // main line
    DO_EXIT();
}
