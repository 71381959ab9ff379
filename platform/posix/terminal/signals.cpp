#include "platform/posix/terminal/signals.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/deferred_signals.h"
#include "platform/posix/signal_exit.h"
#include "platform/posix/terminal/held_output.h"
#include "platform/posix/terminal/modes.h"
#include "platform/posix/terminal/row_end.h"

namespace posix_console {

using platform::posix::deliver_with_default_action;

using platform::posix::fault_translation_takes;

volatile sig_atomic_t continued_after_stop = 0;
volatile sig_atomic_t window_changed = 0;

namespace {

volatile sig_atomic_t continue_count = 0;
// How long a process that cannot stop waits before it asks again whether it
// is in the foreground.
constexpr int background_poll_ms = 100;

// Every signal whose default action ends the process, apart from the
// processor faults, which the fault translation takes (it puts the terminal
// back itself when it lets a fault end the process). SIGSYS is among them
// only while the fault translation has not taken it. SIGPIPE is not: the
// standard handles ignore it, so that a closed reader shows as a failed write.
// These act at once: the keys' interrupt and quit, a terminal that hung up,
// the usual way to end a process that computes (SIGTERM), and the signals
// the process's own doing brings (abort, its limits, its profiling timers).
constexpr int ending_signals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
};
// These only some other process sends (the program arms no alarm and asks
// for no SIGIO): they are taken at the waits (deferred_signals.h), with the
// real-time signals.
constexpr int ending_signals_from_outside[] = {
    SIGUSR1, SIGUSR2, SIGALRM,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Returns whether the handler was installed. The signal must be held off
// (or be one whose disposition is the default): its handler is set and its
// previous disposition read in one call, and put back where it was not the
// default, before the signal can come.
bool install(int sig, struct sigaction sa) {
    sigfillset(&sa.sa_mask);
    sa.sa_flags |= SA_RESTART;
    struct sigaction old {};
    if (sigaction(sig, &sa, &old) != 0) return false;
    // A signal the caller chose to ignore (nohup, a shell's background job)
    // stays ignored, and one that has a handler (the fault translation's
    // carrier of raised exceptions) keeps it. (Ignoring it again drops it
    // if it came meanwhile, as it would have been dropped.)
    if (old.sa_handler == SIG_DFL) return true;
    sigaction(sig, &old, nullptr);
    return false;
}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    install(sig, sa);
}

void install(int sig, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction sa {};
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO;
    if (install(sig, sa)) allow_held_output();
}

void on_ending_signal(int sig) {
    restore_terminal_modes();
    deliver_with_default_action(sig);
    _exit(128 + sig);
}

// The terminal is given back before the stop; the program takes it again in
// its own course, never here, and only once it is in the foreground again.
void on_stopping_signal(int sig) {
    int saved_errno = errno;
    forget_cursor_column();
    restore_terminal_modes();
    deliver_with_default_action(sig);
    // Here the program has been continued (or the stop was dropped, as for
    // an orphaned process group).
    install(sig, on_stopping_signal);
    continued_after_stop = 1;
    errno = saved_errno;
}

// The held output's timer shares its signal with whoever else sends it, for
// whom it ends the process as every real-time signal does.
void on_timer_or_ending_signal(int sig, siginfo_t* info, void*) {
    if (is_held_output_timer(info)) {
        on_held_output_timer();
        return;
    }
    on_ending_signal(sig);
}

// Also after a stop no handler saw (SIGSTOP).
void on_continue(int) {
    continued_after_stop = 1;
    forget_cursor_column();
    continue_count = continue_count + 1;
}

void on_window_change(int) { window_changed = 1; }

}  // namespace

sigset_t install_terminal_signal_handlers(bool at_the_waits) {
    // Every signal held off while the handlers go in (see install).
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    // The fault translation's signals keep its handler; asking would cost
    // two calls apiece (the install and the one that puts it back).
    for (int sig : ending_signals)
        if (!fault_translation_takes(sig)) install(sig, on_ending_signal);
    // The real-time signals end the process too; the first one may be the
    // fault translation's. But the timer's, they are taken at the waits
    // with those only others send: one descriptor for some thirty-five
    // handlers. One the caller holds off stays held off, as it found it.
    const int timer_signal = held_output_signal();
    install(timer_signal, on_timer_or_ending_signal);
    sigset_t deferred;
    sigemptyset(&deferred);
    auto defer = [&](int sig) {
        if (!fault_translation_takes(sig) && !sigismember(&before, sig)) sigaddset(&deferred, sig);
    };
    for (int sig : ending_signals_from_outside) defer(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        if (sig != timer_signal) defer(sig);
    sigset_t after = before;
    const bool taken_at_the_waits = at_the_waits && platform::posix::defer_signals(deferred);
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        if (sigismember(&deferred, sig) != 1) continue;
        if (taken_at_the_waits)
            sigaddset(&after, sig);
        else
            install(sig, on_ending_signal);
    }
    for (int sig : stopping_signals) install(sig, on_stopping_signal);
    install(SIGCONT, on_continue);
    install(SIGWINCH, on_window_change);
    return after;
}

void stop_in_background() {
    // One that came while the process was stopped ends it now that it is
    // continued, as a handler's signal would, before it stops again.
    platform::posix::honour_deferred_signals();
    sig_atomic_t before = continue_count;
    // As the system stops a background job that touches its terminal: the
    // whole process group, by SIGTTOU.
    kill(0, SIGTTOU);
    // Not stopped: SIGTTOU is ignored, or the process group is orphaned and
    // the system drops its stops. Wait instead of asking at once again.
    if (continue_count != before) return;
    pollfd deferred{platform::posix::deferred_signals_fd(), POLLIN, 0};
    if (poll(&deferred, 1, background_poll_ms) > 0) platform::posix::honour_deferred_signals();
}

}  // namespace posix_console
