// A processor fault inside the C library: the length of a text in the first
// page, which is never mapped. The error address lies in the library's code; on the 64-bit build
// that is above 4 GiB, and the report must show it whole.
#include <cstring>

#include "test_program.h"

// Not nil, which the sanitizers would report before the call.
const char* volatile nowhere = reinterpret_cast<const char*>(16);

extern "C" __attribute__((noinline)) std::size_t MEASURE() {
    return std::strlen(nowhere);
}

int main() {
    start_test_program();
    say("measuring");
    say_number("length: ", static_cast<std::uint32_t>(MEASURE()));
    DO_EXIT();
}
