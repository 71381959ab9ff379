#!/bin/sh
# Runs a program with the given standard input and checks its run-time error
# report line by line against extended regular expressions.
#
#   check_report.sh STATUS INPUT PROGRAM -- PATTERN...
#
# STATUS is the exit status expected; each PATTERN must match one line of the
# report, from its "Runtime error" line on, in order. PROGRAM may be a command
# of several words (a runner and the program).
set -u
status=$1
input=$2
shift 2
# The words of PROGRAM stay whole (a path may hold blanks): the patterns go
# into a list of lines, the program's words stay the positional parameters.
words=0
for arg; do
    [ "$arg" = "--" ] && break
    words=$((words + 1))
done
patterns=$(i=0; for arg; do i=$((i + 1)); [ $i -gt $((words + 1)) ] && printf '%s\n' "$arg"; done; echo .)
patterns=${patterns%.}
patterns=${patterns%?}  # the line end after the last pattern
all=$#
i=0
for arg; do
    i=$((i + 1))
    [ $i -le $words ] && set -- "$@" "$arg"
done
shift $all

output=$(printf "$input" | "$@" 2>/dev/null; echo "exit=$?")
got=$(printf '%s\n' "$output" | sed -n 's/^exit=//p' | tail -n 1)
report=$(printf '%s\n' "$output" | tr -d '\r' | sed -n '/Runtime error /,$p' | sed 's/^.*Runtime error /Runtime error /')

fail=0
if [ "$got" != "$status" ]; then
    echo "exit status $got, expected $status"
    fail=1
fi
n=1
while IFS= read -r pattern; do
    line=$(printf '%s\n' "$report" | sed -n "${n}p")
    if ! printf '%s\n' "$line" | grep -Eq -- "^$pattern\$"; then
        echo "report line $n: '$line'"
        echo "     expected: '$pattern'"
        fail=1
    fi
    n=$((n + 1))
done <<END
$patterns
END
# The first backtrace line is that of the error address itself.
header_address=$(printf '%s\n' "$report" | sed -n '1s/^Runtime error [0-9]* at \$//p')
first_address=$(printf '%s\n' "$report" | sed -n '2s/^  \$\([0-9A-F]*\).*/\1/p')
if [ "$header_address" != "$first_address" ]; then
    echo "error address $header_address, first backtrace line at $first_address"
    fail=1
fi
if [ $fail -ne 0 ]; then
    echo "--- whole output:"
    printf '%s\n' "$output"
fi
exit $fail
