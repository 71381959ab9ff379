#!/bin/sh
# The time of one run-time error report's backtrace lookups against the same
# report with the default formatter, on the real massiv of each build whose
# program is built: native (DWARF) and win32 (STABS, under wine).
#
# The report is that of the dialogue's first read failing: the line for the
# error address in main and the one for the entry code that called main.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/build/bench"
mkdir -p "$out"

. "$here/tests/e2e/lineinfo/code_addresses.sh"

# The addresses of the report of abc typed at the first prompt: the point
# after the check that follows the read in main, and main's return point in
# the entry code.
addresses() {
    echo "$(after_call "$1" main read_text_sint IOCHECK) $(after_call "$1" EXE_ENTRY "" main)"
}

if [ -x "$here/build/native/massiv" ]; then
    echo "== native: DWARF of build/native/massiv"
    g++ -std=c++20 -O2 -no-pie -fno-pie -I"$here" "$here/bench/report_lookup.cpp" \
        "$here/build/native/libmassiv_rt.a" "$here/build/native/platform/libplatform_memory.a" \
        -o "$out/report_lookup"
    OBJDUMP=objdump SYMBOL_PREFIX=
    "$out/report_lookup" "$here/build/native/massiv" $(addresses "$here/build/native/massiv")
fi

if [ -f "$here/build/win32/massiv.exe" ]; then
    echo "== win32: STABS of build/win32/massiv.exe"
    i686-w64-mingw32-g++-posix -std=c++20 -O2 -static -I"$here" "$here/bench/report_lookup.cpp" \
        "$here/build/win32/libmassiv_rt.a" "$here/build/win32/platform/libplatform_memory.a" \
        -o "$out/report_lookup.exe"
    "$here/scripts/wine-prefix"
    OBJDUMP=i686-w64-mingw32-objdump SYMBOL_PREFIX=_
    "$here/scripts/wine-run" "$out/report_lookup.exe" "$here/build/win32/massiv.exe" \
        $(addresses "$here/build/win32/massiv.exe")
fi
