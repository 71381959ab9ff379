#!/bin/sh
# The end-to-end checks of the backtrace lines on the win32 build, where the
# report reaches only a console: the console test driver runs the program in
# a console under wine, types at it and compares the screen's rows.
#
#   win32_report_lines.sh abc   DRIVER.exe PROGRAM.exe PROGRAM_SOURCE
#   win32_report_lines.sh vivod DRIVER.exe PROGRAM.exe TEST_SOURCE
#   win32_report_lines.sh member DRIVER.exe PROGRAM.exe TEST_SOURCE
#
# The rows hold exact addresses, found in the program's code: the point just
# after the call that fails (the check after the read, the range check in
# VIVOD) and the return points of the callers. The source lines are found
# in the source by their marks.
set -u
what=$1 driver=$2 program=$3 source=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)

export OBJDUMP=${OBJDUMP:-i686-w64-mingw32-objdump} SYMBOL_PREFIX=_
. "$here/code_addresses.sh"

# A report line as the report writes it: cut at 255 characters (a source
# path of any length).
report_line() {
    printf '%s' "$1" | cut -c1-255
}

line_of() {
    grep -n -F -- "$1" "$source" | head -n 1 | cut -d: -f1
}

scenario=$(mktemp /tmp/massiv-lineinfo-XXXXXX)
trap 'rm -f "$scenario"' EXIT
entry=$(after_call "$program" EXE_ENTRY "" main)

case "$what" in
    abc)
        error=$(after_call "$program" main read_text_sint IOCHECK)
        read_line=$(line_of 'read_text_sint(get_input(), value); IOCHECK();')
        cat > "$scenario" <<END
size 256 25
start
row 1 "Vvedi 1 element :>"
type "abc\\r"
row 2 "Runtime error 106 at \$$error"
row 3 "$(report_line "  \$$error  main,  line $read_line of $source")"
row-starts 4 "  \$$entry  EXE_ENTRY"
row 5 ""
exit 106
END
        ;;
    vivod)
        error=$(after_call "$program" VIVOD "" RANGEERROR)
        caller=$(after_call "$program" main "" VIVOD)
        cat > "$scenario" <<END
size 256 25
start
row 1 "Runtime error 201 at \$$error"
row 2 "$(report_line "  \$$error  VIVOD,  line $(line_of '// error line') of $source")"
row 3 "$(report_line "  \$$caller  main,  line $(line_of '// caller line') of $source")"
row-starts 4 "  \$$entry  EXE_ENTRY"
row 5 ""
exit 201
END
        ;;
    member)
        # The code names C++ routines by their mangled names, the report as
        # their source does.
        show=_ZNK7listing5Table4showEi
        show_after_last=_ZN12_GLOBAL__N_115show_after_lastERKN7listing5TableE
        error=$(after_call "$program" $show "" RANGEERROR)
        caller=$(after_call "$program" $show_after_last "" $show)
        from_main=$(after_call "$program" main "" $show_after_last)
        cat > "$scenario" <<END
size 256 25
start
row 1 "Runtime error 201 at \$$error"
row 2 "$(report_line "  \$$error  listing::Table::show(int) const,  line $(line_of '// error line') of $source")"
row 3 "$(report_line "  \$$caller  (anonymous namespace)::show_after_last(listing::Table const&),  line $(line_of '// caller line') of $source")"
row 4 "$(report_line "  \$$from_main  main,  line $(line_of '// main line') of $source")"
row-starts 5 "  \$$entry  EXE_ENTRY"
row 6 ""
exit 201
END
        ;;
    *)
        echo "unknown check $what"
        exit 2
        ;;
esac
sh "$root/tests/e2e/win32/run-scenario.sh" "$driver" "$program" "$scenario"
