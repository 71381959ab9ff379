#!/bin/sh
# Runs a Windows test program under wine with a console: its standard input
# a pseudo-terminal of 80 by 25, which wine makes the program's console; its
# output, kept apart from that terminal, is printed afterwards.
#   run-in-terminal.sh PROGRAM
set -u
root=$(cd "$(dirname "$0")/../../../.." && pwd)
"$root/scripts/wine-prefix" || exit 1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
script -qefc "stty rows 25 cols 80; exec '$root/scripts/wine-run' '$1' >'$log' 2>&1" /dev/null </dev/null >/dev/null 2>&1
status=$?
cat "$log"
exit $status
