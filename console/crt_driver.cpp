// Opening and closing a console stream: the driver slots for output (CRTWRITE)
// and input (the line editor CRTREAD).
#include "console/crt_device.h"

std::int16_t CRTOPEN(TEXT& F) {
    if (F.MODE == FMOUTPUT) {
        F.INOUTFUNC = CRTWRITE;
        F.FLUSHFUNC = CRTWRITE;
    } else {
        // Appending and both directions make no sense on the keyboard: every
        // other mode opens the stream for input.
        F.MODE = FMINPUT;
        F.INOUTFUNC = CRTREAD;
        F.FLUSHFUNC = CRTRETURN;
    }
    F.CLOSEFUNC = CRTCLOSE;
    return 0;
}

std::int16_t CRTCLOSE(TEXT& F) {
    F.MODE = FMCLOSED;
    return 0;
}

void ASSIGNCRT(TEXT& F) {
    ASSIGN(F, "");
    F.OPENFUNC = CRTOPEN;
}
