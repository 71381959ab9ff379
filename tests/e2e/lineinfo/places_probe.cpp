// A program whose code holds the places a backtrace is easily wrong about:
// a lambda, a member function of a local class, a stdcall routine, a check
// inlined from a header, a call that is the last instruction of its routine,
// a static initializer placed after its unit's code, a processor fault. The
// case named by the environment variable PLACES_CASE fails at its mark; any
// other value runs every routine and ends normally.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "places_header.h"
#include "runtime/checks.h"
#include "runtime/termination.h"
#include "runtime/units.h"

volatile int probe_limit = 3;
volatile int divisor = 0;
const char* probe_case = "";

namespace {

bool is_case(const char* name) { return std::strcmp(probe_case, name) == 0; }

int limit_for(const char* name) { return is_case(name) ? 0 : 100; }

std::vector<int> made_at_start = {1, 2, 3};  // a static initializer

__attribute__((noinline)) int through_lambda(int x) {
    auto f = [x](int y) __attribute__((noinline)) {
        if (y >= probe_limit) RANGEERROR();  // lambda check
        return x + y;
    };
    return f(x);  // lambda call
}

__attribute__((noinline)) int through_local_class(int x) {
    struct Local {
        int v;
        __attribute__((noinline)) int get() const {
            if (v >= probe_limit) RANGEERROR();  // local class check
            return v;
        }
    };
    Local l{x};
    return l.get();  // local class call
}

__attribute__((noinline)) int through_inlined(int x) {
    return checked_index(x) * 2;
}

// The division between two calls, so that it faults in a frame of its own.
__attribute__((noinline)) int faulting(int x) {
    STACKCHECK(16);
    const int quotient = x / divisor;  // faulting division
    STACKCHECK(16);
    return quotient;
}

// The call of a routine that does not return ends this routine's code.
__attribute__((noinline)) void ends_in_call() {
    RANGEERROR();  // last call
}

__attribute__((noinline)) int sum_of(const std::vector<int>& v) {
    int sum = 0;
    for (int value : v) sum += value;
    return sum;
}

}  // namespace

// The calling convention exists on the 32-bit processor only.
#if defined(__i386__)
#define STDCALL __attribute__((stdcall))
#else
#define STDCALL
#endif

extern "C" STDCALL __attribute__((noinline)) int stdcall_routine(int x) {
    if (x >= probe_limit) RANGEERROR();  // stdcall check
    return x;
}

int main() {
    INITIALIZEUNITS();
    const char* chosen = std::getenv("PLACES_CASE");
    probe_case = chosen != nullptr ? chosen : "";
    int total = sum_of(made_at_start);
    probe_limit = limit_for("lambda");
    total += through_lambda(1);  // main lambda call
    probe_limit = limit_for("local_class");
    total += through_local_class(1);  // main local class call
    probe_limit = limit_for("stdcall");
    total += stdcall_routine(1);  // main stdcall call
    probe_limit = limit_for("inlined");
    total += through_inlined(1);  // main inlined call
    probe_limit = limit_for("header");
    total += header_routine(1);  // main header call
    if (is_case("fault")) total += faulting(total);  // main fault call
    if (is_case("last_call")) ends_in_call();  // main last call
    if (total < 0) RANGEERROR();
    DO_EXIT();
}
