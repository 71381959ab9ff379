// One run-time error report's backtrace lines made by the line formatter
// (STABBACKTRACESTR, reading the given program's debug information) against
// the same lines made by the default formatter (SYSBACKTRACESTR), measured in
// the same run.
//
//   report_lookup FILE ADDRESS...   (addresses in hexadecimal)
//
// The program FILE is read as if it were the running program's own file (the
// memory platform reports it as the module's file name), with the system's
// libdw behind the memory platform's LoadLibraryA.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "runtime/lineinfo/lineinfo.h"
#include "runtime/lineinfo/file.h"
#include "tests/support/system_libraries.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<CODEPOINTER> addresses;
volatile unsigned sink;

void one_report(TBACKTRACESTRFUNC formatter) {
    for (CODEPOINTER a : addresses) {
        BACKTRACESTRFUNC = formatter;
        sink = sink + BACKTRACESTRFUNC(a).LENGTH;
    }
}

// Nanoseconds per report, from repeated runs of at least 0.3 s.
template <typename F>
double time_per_report(F report) {
    long runs = 0;
    auto start = Clock::now();
    auto elapsed = Clock::duration{};
    do {
        for (int i = 0; i < 16; i++)
            report();
        runs += 16;
        elapsed = Clock::now() - start;
    } while (elapsed < std::chrono::milliseconds(300));
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(runs);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE ADDRESS...\n", argv[0]);
        return 2;
    }
    memory_platform::set_module_file_name(argv[1]);
    load_system_libraries();
    for (int i = 2; i < argc; i++)
        addresses.push_back(reinterpret_cast<CODEPOINTER>(std::strtoull(argv[i], nullptr, 16)));

    for (CODEPOINTER a : addresses)
        std::printf("%.*s\n", static_cast<int>(STABBACKTRACESTR(a).LENGTH), STABBACKTRACESTR(a).CHARS);
    if (!debug_file_open()) {
        std::fprintf(stderr, "no debug information in %s\n", argv[1]);
        return 1;
    }

    double plain = time_per_report([] { one_report(SYSBACKTRACESTR); });
    double first = time_per_report([] {
        if (debug_file_open())
            close_debug_file();
        one_report(STABBACKTRACESTR);
    });
    double later = time_per_report([] { one_report(STABBACKTRACESTR); });

    std::printf("%zu backtrace lines per report\n", addresses.size());
    std::printf("default formatter:                 %12.0f ns per report\n", plain);
    std::printf("line formatter, first report:      %12.0f ns per report  ratio %.0f\n", first,
                first / plain);
    std::printf("line formatter, file already open: %12.0f ns per report  ratio %.0f\n", later,
                later / plain);
    return 0;
}
