// The array-reversal dialogue: ten whole numbers are read into MAS, listed,
// reversed in place and listed again; then the program waits for a key.
// Every index, every stored value, every index computation and every text
// operation is checked, as the run-time expects of its callers.
#include <cstdint>

#include "console/crt.h"
#include "runtime/checks.h"
#include "runtime/termination.h"
#include "runtime/units.h"
#include "textio/text.h"

constexpr std::int32_t MAX = 10;

std::int16_t MAS[MAX];  // indices 1 to MAX: element K is MAS[K - 1]
std::uint8_t I;
std::int16_t LOC;

constexpr char prompt_start[6] = {'V', 'v', 'e', 'd', 'i', ' '};
constexpr char prompt_end[11] = {' ', 'e', 'l', 'e', 'm', 'e', 'n', 't', ' ', ':', '>'};
constexpr char heading_before[16] = {'I', 's', 'h', 'o', 'd', 'n', 'i', 'y',
                                     ' ', 'm', 'a', 's', 's', 'i', 'v', ':'};
constexpr char heading_after[16] = {'K', 'o', 'n', 'e', 'c', 'h', 'i', 'y',
                                    ' ', 'm', 'a', 's', 's', 'i', 'v', ':'};

// Writes the array as one line: each value followed by one blank.
extern "C" void VIVOD() {
    STACKCHECK(16);
    std::uint8_t IL = 1;
    for (;;) {
        TEXT& out = get_output();
        if (IL < 1 || IL > MAX) RANGEERROR();
        write_text_sint(0, out, MAS[IL - 1]);
        IOCHECK();
        write_text_char(0, out, ' ');
        IOCHECK();
        write_end(out);
        IOCHECK();
        if (IL >= MAX) break;
        IL = IL + 1;
    }
    writeln_end(get_output());
    IOCHECK();
}

int main() {
    std::int32_t value;  // each number read, stored only after its value check
    std::int32_t P;      // the partner index of a swap

    INITIALIZEUNITS();
    CLRSCR();

    I = 1;
    for (;;) {
        TEXT& out = get_output();
        write_text_pchar_as_array(0, out, prompt_start, sizeof prompt_start, true);
        IOCHECK();
        write_text_uint(0, out, I);
        IOCHECK();
        write_text_pchar_as_array(0, out, prompt_end, sizeof prompt_end, true);
        IOCHECK();
        write_end(out);
        IOCHECK();
        read_text_sint(get_input(), value); IOCHECK();
        if (I < 1 || I > MAX) RANGEERROR();
        if (value < -32768 || value > 32767) RANGEERROR();
        MAS[I - 1] = static_cast<std::int16_t>(value);
        readln_end(get_input());
        IOCHECK();
        if (I >= MAX) break;
        I = I + 1;
    }

    write_text_pchar_as_array(0, get_output(), heading_before, sizeof heading_before, true);
    IOCHECK();
    writeln_end(get_output());
    IOCHECK();
    VIVOD();

    // Swap the first half with the mirrored second half.
    I = 1;
    for (;;) {
        if (I < 1 || I > MAX) RANGEERROR();
        LOC = MAS[I - 1];

        if (__builtin_sub_overflow(MAX, static_cast<std::int32_t>(I), &P)) OVERFLOW();
        if (__builtin_add_overflow(P, 1, &P)) OVERFLOW();
        if (P < 1 || P > MAX) RANGEERROR();
        if (I < 1 || I > MAX) RANGEERROR();
        MAS[I - 1] = MAS[P - 1];

        if (__builtin_sub_overflow(MAX, static_cast<std::int32_t>(I), &P)) OVERFLOW();
        if (__builtin_add_overflow(P, 1, &P)) OVERFLOW();
        if (P < 1 || P > MAX) RANGEERROR();
        MAS[P - 1] = LOC;

        if (I >= MAX / 2) break;
        I = I + 1;
    }

    write_text_pchar_as_array(0, get_output(), heading_after, sizeof heading_after, true);
    IOCHECK();
    writeln_end(get_output());
    IOCHECK();
    VIVOD();

    READKEY();
    DO_EXIT();
}
