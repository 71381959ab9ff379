// A routine whose code lies in a header, for the choice of the source file.
#pragma once

extern "C" void* caller_return_address();

extern "C" inline __attribute__((noinline)) void* PROBE_IN_HEADER(int& line) {
    line = __LINE__ + 1;
    void* address = caller_return_address();
    return address;
}
