// Reading the standard input into key events: without waiting, or waiting
// (in the poll, not in a loop) until input arrives; the short wait that tells
// a lone Esc from the start of a sequence; the end of the input.
#pragma once

#include <string>

#include "platform/posix/terminal_state.h"

namespace posix_console {

// Reads what the input has, waiting up to timeout_ms for it (-1: as long as
// it takes, 0: not at all) and decodes it. Returns early on a signal. With
// no time to wait and key events still queued it reads nothing.
void read_available_input(Terminal& t, int timeout_ms);

// The input has ended and no key is pending: the registered handler ends the
// program (run-time error 100); without one the process ends with code 100.
[[noreturn]] void input_has_ended(Terminal& t);

// Whether the input has ended and nothing more can come out of it.
inline bool input_exhausted(const Terminal& t) {
    return t.input_ended && t.decoder.events.empty() && !t.decoder.holding();
}

// Waits until a key event is there; false once the input has ended and
// none is left.
bool wait_for_key_event(Terminal& t);

// Takes the oldest key event, waiting for one.
platform::KEY_EVENT_RECORD next_key_event(Terminal& t);

// A line typed with echo for the console read, ending in carriage return and
// line feed; empty once the input has ended.
std::u16string read_typed_line(Terminal& t);

}  // namespace posix_console
