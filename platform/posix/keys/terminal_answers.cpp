/*
 * Recognises the terminal's replies in two independent ways. TerminalAnswers works on parsed
 * sequences: it matches leader and final byte and records the reply in its public fields.
 * DeviceAttributesScanner works on raw bytes, and its state carries over from one call to the
 * next.
 */
#include "platform/posix/keys/terminal_answers.h"

namespace posix_console {

TerminalAnswers::Answer TerminalAnswers::take(const CsiParameters& p, char final) {
    if (p.leader == '?' && final == 'u') {
        kitty_flags_reported = true;
        return Answer::keyboard_flags;
    }
    if (p.leader == '?' && final == 'c') {
        ++device_attributes_answers;
        // Every terminal answers the cursor query before this one.
        expected_cursor_reports = 0;
        return Answer::device_attributes;
    }
    // With one report expected, CSI 5;3 R gives row 5, column 3 and lowers the count to 0, so the
    // same bytes are refused next time.
    if (p.leader == 0 && final == 'R' && expected_cursor_reports > 0 && p.fields.size() == 2) {
        cursor_report = CursorReport{static_cast<int>(p.get(0).value_or(1)), static_cast<int>(p.get(1).value_or(1))};
        --expected_cursor_reports;
        return Answer::cursor_position;
    }
    return Answer::none;
}

int DeviceAttributesScanner::feed(const char* bytes, long count) {
    int answers = 0;
    for (long i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (state_) {
        case State::text:
            if (c == 0x1B) state_ = State::escape;
            break;
        case State::escape:
            // An Esc restarts the match in whatever state it comes: Esc Esc [ ? 6 c still counts
            // as one answer.
            state_ = c == '[' ? State::introducer : c == 0x1B ? State::escape : State::text;
            break;
        case State::introducer:
            state_ = c == '?' ? State::answer : c == 0x1B ? State::escape : State::text;
            break;
        case State::answer:
            if ((c >= '0' && c <= '9') || c == ';') break;
            if (c == 'c') ++answers;
            state_ = c == 0x1B ? State::escape : State::text;
            break;
        }
    }
    return answers;
}

}  // namespace posix_console
