// The signals that end or stop the program put the terminal back first (if
// the program is in the terminal's foreground); a stopped program takes the
// terminal again when it continues in the foreground.
#pragma once

#include <signal.h>

namespace posix_console {

// Returns with every signal held off; the mask it returns ends the hold
// (the caller's, with the signals taken at the waits held off for good).
// Without at_the_waits every signal gets a handler.
sigset_t install_terminal_signal_handlers(bool at_the_waits);

// Set when the program continued after a stop: the terminal must be taken
// again before it is used, and what it shows is no longer known.
extern volatile sig_atomic_t continued_after_stop;

// Set when the terminal's window changed size (SIGWINCH), or when what it
// shows must be drawn anew whole for another reason.
extern volatile sig_atomic_t window_changed;

// Outside the terminal's foreground: stops the process as the system stops a
// background job that uses its terminal, until it is continued; where it
// cannot be stopped, waits a little instead.
void stop_in_background();

}  // namespace posix_console
