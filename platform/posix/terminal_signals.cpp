#include "platform/posix/terminal_signals.h"

#include <unistd.h>

#include <cerrno>

#include "platform/posix/terminal_modes.h"

namespace posix_console {

volatile sig_atomic_t continued_after_stop = 0;

namespace {

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void install(int sig, void (*handler)(int)) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // A signal the caller chose to ignore (nohup, a shell's background job)
    // stays ignored.
    if (old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

void deliver_with_default_action(int sig) {
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

void on_ending_signal(int sig) {
    restore_terminal_modes();
    deliver_with_default_action(sig);
    _exit(128 + sig);
}

void on_stopping_signal(int sig) {
    int saved_errno = errno;
    restore_terminal_modes();
    deliver_with_default_action(sig);
    // Here the program has been continued.
    install(sig, on_stopping_signal);
    reenter_console_mode();
    continued_after_stop = 1;
    errno = saved_errno;
}

void on_continue(int) {
    int saved_errno = errno;
    // Continued after a stop this handler did not see (SIGSTOP): the shell
    // may have changed the modes meanwhile.
    reenter_console_mode();
    continued_after_stop = 1;
    errno = saved_errno;
}

}  // namespace

void install_terminal_signal_handlers() {
    for (int sig : ending_signals) install(sig, on_ending_signal);
    for (int sig : stopping_signals) install(sig, on_stopping_signal);
    install(SIGCONT, on_continue);
}

}  // namespace posix_console
