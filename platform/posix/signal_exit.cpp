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
    TERMINAL_RESTORE_HOOK restore = terminal_restore_hook.exchange(nullptr);
    if (restore) restore();
}

}  // namespace platform::posix
