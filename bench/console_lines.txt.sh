#!/bin/sh
# The 20,000 lines console_lines writes, as a text file for the reference.
awk 'BEGIN { for (n = 1; n <= 20000; n++) printf "Line %d: the quick brown fox jumps over the lazy dog 0123456789\n", n }'
