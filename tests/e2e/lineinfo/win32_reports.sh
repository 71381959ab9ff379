#!/bin/sh
# Run-time error reports of win32 programs under wine, every backtrace line
# compared with what i686-w64-mingw32-addr2line says at the place the line
# names: the byte before a return address (the call), or the faulting
# instruction itself for a fault's error address.
#
#   win32_reports.sh CASE-TABLE PROGRAM.exe...
#
# The programs the table names are found among the PROGRAMs by their file
# names. Each row of CASE-TABLE, fields separated by "|":
#
#   name | program | PLACES_CASE | standard input (printf) | exit status | check or fault | marks
#
# The report's text around the lookup's results is the described one: "  $"
# and the address, "  " and the routine, ", ", " line " and the line, " of "
# and the file. Where the symbolizer is known to be wrong (a routine the
# compiler gave no function entry, and the routine before it, whose line
# entries it mixes: see stabs_sweep.sh) the marks name the line instead:
# "N=TEXT" for report line N (1: the error address's line) is the line of
# the program's main source that holds TEXT, "N=FILE:TEXT" that of the file
# FILE beside it.
set -u
table=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
. "$here/symbolizer.sh"

work=$(mktemp -d /tmp/massiv-reports-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0

# The part of a line the symbolizer's answer makes: routine, file and line
# as the report writes them.
described() {
    func=$1 file=$2 line=$3
    text=
    [ -n "$func" ] && text="  $func"
    if [ -n "$file" ]; then
        [ -n "$func" ] && text="$text, "
        [ -n "$line" ] && [ "$line" != 0 ] && text="$text line $line"
        text="$text of $file"
    fi
    printf '%s' "$text"
}

while IFS='|' read -r name program places input expected kind marks; do
    name=$(echo $name) program=$(echo $program) places=$(echo $places) expected=$(echo $expected)
    kind=$(echo $kind) marks=$(echo $marks)
    case "$name" in ''|'#'*) continue ;; esac
    exe=
    for candidate; do
        [ "$(basename "$candidate")" = "$program" ] && exe=$candidate
    done
    if [ -z "$exe" ]; then
        echo "$name: no program $program given"
        status=1
        continue
    fi
    input=$(echo "$input" | sed 's/^ *//; s/ *$//')

    printf "$input" > "$work/in"
    PLACES_CASE=$places "$root/scripts/wine-run" "$exe" < "$work/in" > "$work/out" 2>/dev/null
    got=$?
    tr -d '\r' < "$work/out" | sed -n '/Runtime error /,$p' | sed 's/^.*Runtime error /Runtime error /' \
        > "$work/report"
    if [ "$got" != "$expected" ]; then
        echo "$name: exit status $got, expected $expected"
        status=1
    fi
    header=$(sed -n 1p "$work/report")
    error=$(printf '%s' "$header" | sed -n 's/^Runtime error [0-9]* at \$\([0-9A-F]\{8\}\)$/\1/p')
    if [ -z "$error" ]; then
        echo "$name: no report header, output:"
        cat "$work/out"
        status=1
        continue
    fi

    # The lines of the backtrace: up to the empty line.
    sed -n '2,/^$/p' "$work/report" | sed '$d' > "$work/lines"
    if [ "$(sed -n 's/^  \$\([0-9A-F]*\).*/\1/p' "$work/lines" | head -n 1)" != "$error" ]; then
        echo "$name: the first line is not that of the error address $error"
        status=1
    fi
    n=0
    # The place each line names, asked of the symbolizer.
    while IFS= read -r line; do
        n=$((n + 1))
        address=$(printf '%s' "$line" | sed -n 's/^  \$\([0-9A-F]*\).*/\1/p')
        if [ $n -eq 1 ] && [ "$kind" = fault ]; then
            printf '%08X\n' "0x$address"
        else
            printf '%08X\n' $((0x$address - 1))
        fi
    done < "$work/lines" > "$work/places"
    sed 's/^/0x/' "$work/places" | "$ADDR2LINE" -f -e "$exe" | paste - - > "$work/symbolizer"
    cut -f1 "$work/symbolizer" | readable > "$work/names"

    stabs_entries "$exe" > "$work/entries"
    routines_of "$exe" "$work/entries" > "$work/routines"
    awk -F '\t' '$2 == "symbol" { print $3 }' "$work/routines" | readable > "$work/symbol_names"
    source=$(sed -n 's/^[0-9A-F]*\town\tmain\t//p' "$work/entries" | head -n 1)

    n=0
    while IFS= read -r line; do
        n=$((n + 1))
        address=$(printf '%s' "$line" | sed -n 's/^  \$\([0-9A-F]*\).*/\1/p')
        place=$(sed -n "${n}p" "$work/places")
        raw=$(sed -n "${n}p" "$work/symbolizer" | cut -f1)
        where=$(sed -n "${n}p" "$work/symbolizer" | cut -f2)
        func=$(sed -n "${n}p" "$work/names")
        file=${where%:*} at=${where##*:}
        at=${at%% *}
        [ "$func" = "??" ] && func=
        [ "$file" = "??" ] && file=
        # A routine with only a symbol: named by it.
        routine=$(awk -F '\t' -v a="$place" '$1 <= a { r = NR } END { print r }' "$work/routines")
        kind_here=$(sed -n "${routine}p" "$work/routines" | cut -f2)
        if [ "$kind_here" = symbol ]; then
            func=$(awk -F '\t' -v r="$routine" '$2 == "symbol" { k++ } NR == r { print k }' "$work/routines" |
                   { read -r k; sed -n "${k}p" "$work/symbol_names"; })
        fi
        # Code inlined from another file than the routine's own: its place
        # alone.
        if [ -n "$func" ] && grep -q "	own	$raw	" "$work/entries" &&
           ! grep -qF "	own	$raw	$file" "$work/entries"; then
            func=
        fi
        mark=$(printf '%s\n' "$marks" | tr ',' '\n' | sed -n "s/^ *$n=//p")
        if [ -n "$mark" ]; then
            file=$source
            case "$mark" in
                *:*) file=$(dirname "$source")/${mark%%:*} mark=${mark#*:} ;;
            esac
            at=$(grep -n -F -- "$mark" "$file" | head -n 1 | cut -d: -f1)
        fi
        want="  \$$address$(described "$func" "$file" "$at")"
        want=$(printf '%s' "$want" | cut -c1-255)
        if [ "$line" != "$want" ]; then
            echo "$name: line $n: '$line'"
            echo "$name:  expected '$want'"
            status=1
        fi
    done < "$work/lines"
    [ $n -ge 2 ] || { echo "$name: $n backtrace lines"; status=1; }
    echo "$name: $n lines checked"
done < "$table"
exit $status
