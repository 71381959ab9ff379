#!/bin/sh
# The end-to-end checks of the backtrace lines, on a program of either build.
#
#   report_lines.sh abc   PROGRAM_SOURCE RUNNER...   the dialogue, typing abc
#   report_lines.sh vivod TEST_SOURCE    RUNNER...   the program failing in VIVOD
#   report_lines.sh member TEST_SOURCE   RUNNER...   the one failing in a C++ member
#
# RUNNER is the program, or a runner followed by the program. The source
# lines the report must name are found in the source by their marks.
set -u
here=$(cd "$(dirname "$0")" && pwd)
what=$1
source=$2
shift 2

line_of() {
    grep -n -F -- "$1" "$source" | head -n 1 | cut -d: -f1
}
quoted=$(printf '%s' "$source" | sed 's/[].[\*^$+?(){}|]/\\&/g')
address='\$[0-9A-F]{8}'
entry="  $address  EXE_ENTRY(,  line [0-9]+ of .*)?"

case "$what" in
    abc)
        read_line=$(line_of 'read_text_sint(get_input(), value); IOCHECK();')
        exec "$here/check_report.sh" 106 'abc\n' "$@" -- \
            "Runtime error 106 at $address" \
            "  $address  main,  line $read_line of $quoted" \
            "$entry" \
            ""
        ;;
    vivod)
        exec "$here/check_report.sh" 201 '' "$@" -- \
            "Runtime error 201 at $address" \
            "  $address  VIVOD,  line $(line_of '// error line') of $quoted" \
            "  $address  main,  line $(line_of '// caller line') of $quoted" \
            "$entry" \
            ""
        ;;
    member)
        # C++ routines as their source names them (parentheses escaped).
        exec "$here/check_report.sh" 201 '' "$@" -- \
            "Runtime error 201 at $address" \
            "  $address  listing::Table::show\\(int\\) const,  line $(line_of '// error line') of $quoted" \
            "  $address  \\(anonymous namespace\\)::show_after_last\\(listing::Table const&\\),  line $(line_of '// caller line') of $quoted" \
            "  $address  main,  line $(line_of '// main line') of $quoted" \
            "$entry" \
            ""
        ;;
esac
echo "unknown check $what"
exit 2
