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
    OBJDUMP=objdump SYMBOL_PREFIX=
    "$here/build/native/bench/report_lookup" "$here/build/native/massiv" $(addresses "$here/build/native/massiv")
fi

if [ -f "$here/build/win32/massiv.exe" ]; then
    echo "== win32: STABS of build/win32/massiv.exe"
    # The benchmarks are configured for the native build only: this one is
    # linked here against the win32 build's libraries.
    lib="$here/build/win32"
    i686-w64-mingw32-g++-posix -std=c++20 -O2 -static -I"$here" "$here/bench/report_lookup.cpp" \
        "$here/tests/support/units_without_console.cpp" "$here/tests/support/system_libraries.cpp" \
        "$lib/runtime/libmassiv_runtime.a" "$lib/textio/libmassiv_textio.a" \
        "$lib/platform/libplatform_memory.a" "$lib/platform/libplatform_codepage.a" \
        -o "$out/report_lookup.exe"
    "$here/scripts/wine-prefix"
    OBJDUMP=i686-w64-mingw32-objdump SYMBOL_PREFIX=_
    "$here/scripts/wine-run" "$out/report_lookup.exe" "$here/build/win32/massiv.exe" \
        $(addresses "$here/build/win32/massiv.exe")
    "$here/scripts/wine-end"
fi
