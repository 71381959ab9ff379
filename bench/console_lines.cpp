// The console device's throughput: 20,000 numbered lines written through
// OUTPUT after the units have started, so that every line goes through
// CRTWRITE into the console and the window scrolls all the way. The text is
// that of bench/console_lines.txt.sh, which the reference sends with cat.
#include <cstdint>

#include "runtime/checks.h"
#include "runtime/termination.h"
#include "runtime/units.h"
#include "textio/text.h"

constexpr std::uint32_t LINES = 20000;
constexpr char START[] = "Line ";
constexpr char REST[] = ": the quick brown fox jumps over the lazy dog 0123456789";

int main() {
    INITIALIZEUNITS();
    for (std::uint32_t n = 1; n <= LINES; ++n) {
        write_text_pchar_as_array(0, OUTPUT, START, sizeof START - 1, true);
        IOCHECK();
        write_text_uint(0, OUTPUT, n);
        IOCHECK();
        write_text_pchar_as_array(0, OUTPUT, REST, sizeof REST - 1, true);
        IOCHECK();
        writeln_end(OUTPUT);
        IOCHECK();
    }
    DO_EXIT();
}
