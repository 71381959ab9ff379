#include "platform/posix/deferred_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/signal_exit.h"

namespace platform::posix {

namespace {
int deferred_fd = -1;
volatile sig_atomic_t honouring = 0;

void pass_to_handler(int sig) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    sigprocmask(SIG_BLOCK, &only, nullptr);
}
}  // namespace

bool defer_signals(const sigset_t& set) {
    deferred_fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    return deferred_fd >= 0;
}

int deferred_signals_fd() { return deferred_fd; }

void honour_deferred_signals() {
    if (deferred_fd < 0 || honouring) return;
    honouring = 1;
    int saved_errno = errno;
    signalfd_siginfo info;
    while (read(deferred_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        const int sig = static_cast<int>(info.ssi_signo);
        // Held off, a signal the caller chose to ignore (nohup) still comes
        // here; its disposition is asked only now that it came.
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        if (now.sa_handler != SIG_DFL) {
            // A handler put in place since: it gets the signal, late.
            pass_to_handler(sig);
            continue;
        }
        restore_terminal_before_signal_exit();
        deliver_with_default_action(sig);
    }
    errno = saved_errno;
    honouring = 0;
}

}  // namespace platform::posix
