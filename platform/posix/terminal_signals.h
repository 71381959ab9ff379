// The signals that end or stop the program put the terminal back first; a
// stopped program enters its console mode again when it continues.
#pragma once

#include <signal.h>

namespace posix_console {

void install_terminal_signal_handlers();

// Set when the program continued after a stop: what the terminal shows is no
// longer known and the screen is drawn anew.
extern volatile sig_atomic_t continued_after_stop;

}  // namespace posix_console
