// The program an end-to-end test program drives, named by its first
// argument. Each test program's main (program_under_test.cpp) takes it and
// runs the tests.
#pragma once

#include <string>

const std::string& program_under_test();
