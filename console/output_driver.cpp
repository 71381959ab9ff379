// CRTWRITE, the output driver of OUTPUT: writes the characters waiting in the
// stream's buffer into the console's cells at the console cursor, or into the
// transcript where the standard output is no console screen.
#include <algorithm>

#include "console/crt_device.h"

namespace {

// Most characters are above 13: one comparison for them.
bool is_control(WIDECHAR c) { return c <= 13 && (c == 7 || c == 8 || c == 10 || c == 13); }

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
    // run. A run ends before a control character or where it reaches the
    // window's right column, and then wraps, exactly as the same characters
    // one by one through WRITECHAR.
    int i = 0;
    while (i < count) {
        if (is_control(F.BUFPTR[i])) {
            WRITECHAR(F.BUFPTR[i]);
            ++i;
            continue;
        }
        // The cells left in the row from the cursor; a cursor beyond the
        // window's right column still takes one character.
        const std::int64_t room = std::int64_t{WINDMAXX} - CURRX + 1;
        const int limit = static_cast<int>(std::clamp<std::int64_t>(i + room, i + 1, count));
        int end = i + 1;
        while (end < limit && !is_control(F.BUFPTR[end])) ++end;
        WRITESTR({F.BUFPTR + i, std::size_t(end - i)});
        i = end;
        if (CURRX > WINDMAXX) wrap_and_scroll();
    }

    SETSCREENCURSOR(CURRX, CURRY);
    F.BUFPOS = 0;
    return 0;
}
