// The transcript: with the standard output no console screen, what the
// screen would show goes to it as plain text, in order, each row the screen
// would start ended by the line end. No cursor moves, no colours.
#include "console/crt_device.h"
#include "textio/sysfile.h"

void transcript_write(std::u16string_view text) {
    if (text.empty()) return;
    const auto length = static_cast<std::int32_t>(text.size());
    const THANDLE out = platform::GetStdHandle(platform::STD_OUTPUT_HANDLE);
    // As the plain-handle driver reports a short write.
    if (DO_WRITE_TEXT(out, text.data(), length, FEDEFAULT) != length) INOUTRES = 101;
}
