#include "platform/posix/terminal/held_output.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/posix/descriptors.h"
#include "platform/posix/terminal/modes.h"
#include "platform/posix/terminal/signals.h"

namespace posix_console {

namespace {

constexpr std::size_t capacity = 64 * 1024;
constexpr long hold_ns = 1000000;  // a millisecond

// Plain data shared with the timer's signal handler, which runs on the same
// thread: it leaves the buffer alone while the program is in the middle of
// changing it (busy), and notes a send it could not make (missed).
char held[capacity];
volatile std::size_t held_count = 0;
volatile int held_fd = -1;
volatile sig_atomic_t busy = 0;
volatile sig_atomic_t missed = 0;
// Set while the timer runs. Tested and set in one step: the timer's signal
// could otherwise clear it in between, and the flag would stay set with no
// timer running.
std::atomic_flag timer_armed = ATOMIC_FLAG_INIT;

timer_t timer;
enum class Timer { not_allowed, unknown, ready, unavailable };
Timer timer_state = Timer::not_allowed;

void enter() {
    busy = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void leave() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    busy = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// stall_ms < 0: as long as it takes.
bool send_all_held(int stall_ms) {
    bool sent = true;
    if (held_count > 0)
        sent = stall_ms < 0 ? platform::posix::write_all(held_fd, held, held_count)
                            : platform::posix::write_all_within(held_fd, held, held_count, stall_ms);
    held_count = 0;
    return sent;
}

bool timer_ready() {
    if (timer_state == Timer::unknown) {
        sigevent ev{};
        ev.sigev_notify = SIGEV_SIGNAL;
        ev.sigev_signo = held_output_signal();
        timer_state = timer_create(CLOCK_MONOTONIC, &ev, &timer) == 0 ? Timer::ready : Timer::unavailable;
    }
    return timer_state == Timer::ready;
}

bool arm_timer() {
    itimerspec once{};
    once.it_value.tv_nsec = hold_ns;
    return timer_settime(timer, 0, &once, nullptr) == 0;
}

// Nothing is held any more: a timer still running would only cut into the
// wait that follows (the usual case: a key's echo, sent as the program
// waits for the next key).
void disarm_timer() {
    if (!timer_armed.test()) return;
    itimerspec off{};
    timer_settime(timer, 0, &off, nullptr);
    timer_armed.clear();
}

// A send the timer's signal could not make while the program was busy.
void catch_up() {
    if (!missed) return;
    missed = 0;
    send_held_output();
}

}  // namespace

int held_output_signal() { return SIGRTMIN + 1; }

void allow_held_output() {
    if (timer_state == Timer::not_allowed) timer_state = Timer::unknown;
}

bool is_held_output_timer(const siginfo_t* info) {
    if (info != nullptr && info->si_code == SI_TIMER) return true;
    // A tracer (ltrace) may pass the timer's signal on with other details:
    // one that comes once the armed timer has run out is taken as its.
    if (!timer_armed.test()) return false;
    itimerspec left{};
    return timer_gettime(timer, &left) == 0 && left.it_value.tv_sec == 0 && left.it_value.tv_nsec == 0;
}

void hold_output(int fd, const char* bytes, std::size_t count) {
    if (count == 0) return;
    if (!timer_ready() || count > capacity) {
        send_held_output();
        platform::posix::write_all(fd, bytes, count);
        return;
    }
    if (count > capacity - held_count || (held_count > 0 && fd != held_fd)) send_held_output();
    enter();
    std::memcpy(held + held_count, bytes, count);
    held_fd = fd;
    held_count = held_count + count;
    bool arm = !timer_armed.test_and_set();
    leave();
    // Without the timer nothing would send what is held: it goes now.
    if (arm && !arm_timer()) {
        timer_armed.clear();
        missed = 1;
    }
    catch_up();
}

bool send_held_output(int stall_ms) {
    if (busy) {
        // A signal handler that cut into the program's own send or hold.
        missed = 1;
        return true;
    }
    enter();
    bool sent = send_all_held(stall_ms);
    leave();
    missed = 0;
    disarm_timer();
    return sent;
}

void drop_held_output() {
    enter();
    held_count = 0;
    leave();
    missed = 0;
}

void on_held_output_timer() {
    int saved_errno = errno;
    timer_armed.clear();
    // Stopped, or continued and not yet back: the terminal is drawn anew
    // once the program has it again. A terminal that takes nothing now (its
    // output stopped) is not waited for here, with every signal held off:
    // the program sends it at its next console operation.
    if (continued_after_stop || !terminal_in_foreground()) {
    } else if (held_count > 0 && !platform::posix::writable_now(held_fd)) {
        missed = 1;
    } else {
        send_held_output();
    }
    errno = saved_errno;
}

}  // namespace posix_console
