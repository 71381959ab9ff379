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

}  // namespace platform::posix
