// The terminal must be put back on every way out. When a signal ends the
// process (a declined fault, an interrupt), ExitProcess is never reached; the
// fault translation calls this hook first. The terminal layer registers its
// restore routine here; it runs inside a signal handler, so it may only use
// async-signal-safe calls (tcsetattr, write).
#pragma once

#include <signal.h>

namespace platform::posix {

using TERMINAL_RESTORE_HOOK = void (*)();

void set_terminal_restore_hook(TERMINAL_RESTORE_HOOK restore);

// The signals that carry the fault translation's handler now (it runs the
// hook itself before such a signal ends the process), and whether one does.
void note_fault_translation_signals(const sigset_t& taken);
bool fault_translation_takes(int sig);

// Runs the registered hook, at most once; nothing when none is registered.
void restore_terminal_before_signal_exit();

// The signal's default action, as the process started with it.
void set_default_action(int sig);

// Delivers the signal to the process at once with its default action: an
// ending signal ends the process here (the caller puts the terminal back
// first), a stopping one stops it and returns once it is continued. Safe in
// a signal handler, also in the signal's own.
void deliver_with_default_action(int sig);

}  // namespace platform::posix
