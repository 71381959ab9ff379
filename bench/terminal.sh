#!/bin/sh
# The native console on a terminal: the bytes the terminal receives for the
# example dialogue against its plain transcript, and the processor time of a
# wait at a prompt against a program blocked in read. Needs build/native.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/build/bench"
mkdir -p "$out"
massiv="$here/build/native/massiv"
[ -x "$massiv" ] || { echo "build/native/massiv is not built (make native)"; exit 1; }
for b in terminal_bytes key_wait_cpu; do
    g++ -std=c++20 -O2 -I"$here" "$here/bench/$b.cpp" "$here/tests/e2e/native/pty_session.cpp" \
        "$here/platform/common/codepage.cpp" $(pkg-config --cflags --libs vterm) -o "$out/$b"
done
echo "== bytes the terminal receives"
"$out/terminal_bytes" "$massiv"
echo "== processor time while waiting for a key"
"$out/key_wait_cpu" "$massiv"
