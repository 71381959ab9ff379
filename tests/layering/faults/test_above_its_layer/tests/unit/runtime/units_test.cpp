// A run-time test that starts the console device.
#include <gtest/gtest.h>
#include "console/crt.h"

TEST(Units, ConsoleStarts) { CRT_init(); }
