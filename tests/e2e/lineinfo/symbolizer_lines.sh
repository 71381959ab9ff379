#!/bin/sh
# Runs PROGRAM with INPUT and holds every backtrace line of its run-time error
# report against the platform's symbolizers, eu-addr2line and
# llvm-symbolizer, at the same place.
#
#   symbolizer_lines.sh STATUS INPUT PROGRAM
#
# Every line of these reports stands for a return address (the error address
# too: it follows the call of the failed check), so each is looked up at its
# call, the address - 1. A line must name a function, a line and a file; the
# file and line must be those of every symbolizer that knows the place, the
# function that of one of them (eu-addr2line names a routine of internal
# linkage by its short name, llvm-symbolizer by the symbol table's).
set -u
status=$1
input=$2
program=$3

output=$(printf "$input" | "$program" 2>/dev/null; echo "exit=$?")
got=$(printf '%s\n' "$output" | sed -n 's/^exit=//p' | tail -n 1)
report=$(printf '%s\n' "$output" | tr -d '\r' | sed -n '/Runtime error /,$p' | sed 's/^.*Runtime error /Runtime error /')

fail=0
complain() {
    echo "$1"
    fail=1
}
[ "$got" = "$status" ] || complain "exit status $got, expected $status"

# FUNCTION and FILE:LINE of the first (innermost) place a symbolizer names;
# "??" where it knows none.
eu_place() {
    eu-addr2line -C -f -i -e "$program" "$1" | head -n 2 | sed '2s/:\([0-9]*\):[0-9]*$/:\1/'
}
llvm_place() {
    llvm-symbolizer --obj="$program" "$1" | head -n 2 | sed '2s/:\([0-9]*\):[0-9]*$/:\1/'
}

lines=$(printf '%s\n' "$report" | sed -n '2,$p' | sed '/^$/,$d')
[ -n "$lines" ] || complain "no backtrace lines"
count=0
while IFS= read -r line; do
    count=$((count + 1))
    address=$(printf '%s\n' "$line" | sed -n 's/^  \$\([0-9A-F]*\).*/\1/p')
    func=$(printf '%s\n' "$line" | sed -n 's/^  \$[0-9A-F]*  \(.*\),  line [0-9]* of .*$/\1/p')
    place=$(printf '%s\n' "$line" | sed -n 's/^  \$[0-9A-F]*  .*,  line \([0-9]*\) of \(.*\)$/\2:\1/p')
    if [ -z "$address" ] || [ -z "$func" ] || [ -z "$place" ]; then
        complain "line $count names no function, line and file: '$line'"
        continue
    fi
    call=$(printf '0x%X' $((0x$address - 1)))
    eu=$(eu_place "$call")
    llvm=$(llvm_place "$call")
    eu_func=$(printf '%s\n' "$eu" | sed -n 1p)
    llvm_func=$(printf '%s\n' "$llvm" | sed -n 1p)
    known=0
    for symbolizer in eu llvm; do
        eval "answer=\$$symbolizer"
        where=$(printf '%s\n' "$answer" | sed -n 2p)
        case "$where" in "??"*|*":0") continue ;; esac
        known=$((known + 1))
        [ "$where" = "$place" ] || complain "line $count '$line': $symbolizer names $where at $call"
    done
    [ $known -gt 0 ] || complain "line $count '$line': no symbolizer knows $call"
    [ "$func" = "$eu_func" ] || [ "$func" = "$llvm_func" ] ||
        complain "line $count '$line': the symbolizers name '$eu_func' and '$llvm_func' at $call"
done <<END
$lines
END
if [ $fail -ne 0 ]; then
    echo "--- whole output:"
    printf '%s\n' "$output"
fi
exit $fail
