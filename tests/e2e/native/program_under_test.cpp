/*
 * Keeps the first argument left after GoogleTest has taken out its own flags, set before the tests
 * start reading it.
 */
#include "program_under_test.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {
std::string program;
}  // namespace

const std::string& program_under_test() { return program; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
        return 2;
    }
    program = argv[1];
    return RUN_ALL_TESTS();
}
