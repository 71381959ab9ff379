// The terminal's answers to the queries the backend sends it: the kitty
// keyboard flags (CSI ? flags u), the cursor position report (CSI row;column
// R) and the device attributes (CSI ? ... c). They come in the same stream
// as the keys; the key decoder hands each control sequence here first.
#pragma once

#include <optional>

#include "platform/posix/keys/csi_parameters.h"

namespace posix_console {

class TerminalAnswers {
public:
    enum class Answer { none, keyboard_flags, cursor_position, device_attributes };

    struct CursorReport {
        int row;
        int column;
    };

    // Takes a control sequence if it is an answer, and says which; none for
    // a key. A cursor report is told from F3 with modifiers (the same bytes)
    // only while one is expected, and before the device attributes come.
    Answer take(const CsiParameters& p, char final);

    int expected_cursor_reports = 0;
    std::optional<CursorReport> cursor_report;
    bool kitty_flags_reported = false;
    int device_attributes_answers = 0;
};

// Finds the terminal's answers to the device-attributes query (CSI ? ... c)
// in what it sends, however the bytes are split between reads. It keeps no
// more than its state, so that a signal handler may use it on the way out.
class DeviceAttributesScanner {
public:
    // The number of answers that ended in these bytes.
    int feed(const char* bytes, long count);

private:
    enum class State { text, escape, introducer, answer };
    State state_ = State::text;
};

}  // namespace posix_console
