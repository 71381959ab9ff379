/*
 * Keeps a one-shot terminal restore hook and a set of signals, and lets a handler hand its signal
 * on to the default action.
 */
#include "platform/posix/signal_exit.h"

#include <atomic>

namespace platform::posix {

namespace {
std::atomic<TERMINAL_RESTORE_HOOK> terminal_restore_hook{nullptr};
sigset_t fault_translation_signals{};  // all bits clear: none
}  // namespace

void note_fault_translation_signals(const sigset_t& taken) { fault_translation_signals = taken; }

bool fault_translation_takes(int sig) { return sigismember(&fault_translation_signals, sig) == 1; }

void set_terminal_restore_hook(TERMINAL_RESTORE_HOOK restore) { terminal_restore_hook.store(restore); }

void restore_terminal_before_signal_exit() {
    // Emptying the slot before the call means a signal that interrupts the hook finds null and
    // cannot run it again.
    TERMINAL_RESTORE_HOOK restore = terminal_restore_hook.exchange(nullptr);
    if (restore) restore();
}

void set_default_action(int sig) {
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    sigaction(sig, &deflt, nullptr);
}

void deliver_with_default_action(int sig) {
    // Must precede the unblocking: a pending instance is delivered there and would otherwise enter
    // the old handler again.
    set_default_action(sig);
    // Blocked while its handler runs: let it through now.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

}  // namespace platform::posix
