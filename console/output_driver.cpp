// CRTWRITE, the output driver of OUTPUT: writes the characters waiting in the
// stream's buffer into the console's cells at the console cursor, or into the
// transcript where the standard output is no console screen.
#include <algorithm>

#include "console/crt_device.h"

namespace {

bool is_control(WIDECHAR c) { return c == 7 || c == 8 || c == 10 || c == 13; }

}  // namespace

std::int16_t CRTWRITE(TEXT& F) {
    // The characters 0 to BUFPOS - 1 of the buffer in use are waiting.
    const int count = std::clamp(F.BUFPOS, 0, std::max(F.BUFSIZE, 0));
    if (!device.console_screen) {
        transcript_write({F.BUFPTR, std::size_t(count)});
        F.BUFPOS = 0;
        return 0;
    }
    // The cursor may have been moved by GOTOXY, CLRSCR, the line editor or
    // another writer since the last call: it is the output position.
    GETSCREENCURSOR(CURRX, CURRY);

    // Ordinary characters go to the console in runs, one character write per
    // run. A run is cut where it reaches the window's right column and then
    // wraps, exactly as the same characters one by one through WRITECHAR.
    int run_start = 0;
    int run_length = 0;
    for (int i = 0; i < count; ++i) {
        const WIDECHAR c = F.BUFPTR[i];
        if (is_control(c)) {
            if (run_length > 0) WRITESTR({F.BUFPTR + run_start, std::size_t(run_length)});
            run_length = 0;
            WRITECHAR(c);
            continue;
        }
        if (run_length == 0) run_start = i;
        ++run_length;
        if (CURRX + run_length > WINDMAXX) {
            WRITESTR({F.BUFPTR + run_start, std::size_t(run_length)});
            run_length = 0;
            wrap_and_scroll();
        }
    }
    if (run_length > 0) WRITESTR({F.BUFPTR + run_start, std::size_t(run_length)});

    SETSCREENCURSOR(CURRX, CURRY);
    F.BUFPOS = 0;
    return 0;
}
