// Signals that end the process at its next wait instead of at once: held off
// for the whole run and read through one descriptor (a signalfd) that every
// wait of the program watches beside what it waits for. Taking them so costs
// two system calls however many there are, where a handler costs one apiece;
// the program waits for its input most of its life and computes for
// milliseconds. When one comes the terminal is put back (the restore hook,
// signal_exit.h) and the process ends by that signal, as by its default
// action; every way out honours one still pending the same way.
#pragma once

#include <signal.h>

namespace platform::posix {

// Opens the descriptor for the signals of set. The caller holds every signal
// off and puts back a mask that holds these off too; false (and nothing
// opened) where the system has no such descriptor: then the caller takes
// them with handlers.
bool defer_signals(const sigset_t& set);

// The descriptor to watch for them (readable when one came), -1 when none.
int deferred_signals_fd();

// Takes what came: the first one whose disposition is its default action
// (an ignored one is dropped, as it would have been) puts the terminal back
// and ends the process by it. Returns when none did. Safe in a signal
// handler; does nothing when it runs inside itself.
void honour_deferred_signals();

}  // namespace platform::posix
