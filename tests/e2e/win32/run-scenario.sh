#!/bin/sh
# Runs one console scenario: makes a pseudo-terminal of the size the
# scenario's "size" line asks for (80 by 25 without one), starts the test
# driver under wine inside it, and prints the driver's report.
#   run-scenario.sh DRIVER.exe PROGRAM.exe SCENARIO
set -u
driver=$1 program=$2 scenario=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)

"$root/scripts/wine-prefix" || exit 1

size=$(awk '$1 == "size" { print $3, $2; exit }' "$scenario")
[ -n "$size" ] || size="25 80"
set -- $size
rows=$1 cols=$2

work=$(mktemp -d /tmp/massiv-console-XXXXXX)
trap 'rm -rf "$work"' EXIT
log=$work/log

# script's input must never end: at the end of its input script sends the
# terminal's end-of-file character, which wine would turn into a key press.
# A fifo open for reading and writing stays silent and open.
mkfifo "$work/keys"
exec 3<>"$work/keys"

# script gives the driver a terminal of its own: wine then makes it a real
# console of that size, which the program started by the driver shares.
script -qfec "stty rows $rows cols $cols && exec '$root/scripts/wine-run' '$driver' '$program' '$scenario' '$log'" \
  /dev/null <&3 >/dev/null 2>&1
status=$?
exec 3>&-

cat "$log"
[ "$status" -eq 0 ] || echo "driver exit status $status"
exit "$status"
