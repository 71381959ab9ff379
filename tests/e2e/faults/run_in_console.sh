#!/bin/sh
# Runs a Windows program under wine with a real console: inside a pseudo-
# terminal of 256 columns and 50 rows (wider than any report line, at most
# 255 characters, so none wraps), through console_runner. What the
# console shows afterwards comes out on the standard output, the program's
# standard error on the standard error, and the exit status is the program's.
#
#   run_in_console.sh CONSOLE_RUNNER PROGRAM
set -u
root=$(cd "$(dirname "$0")/../../.." && pwd)
runner=$(realpath "$1")
program=$(realpath "$2")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Wine's drive Z: is the Unix root.
script -qefc "stty rows 50 cols 256; exec '$root/scripts/wine-run' '$runner' 'Z:$dir/err' 'Z:$dir/screen' 'Z:$program'" \
    /dev/null </dev/null >/dev/null 2>&1
status=$?
[ -f "$dir/screen" ] && cat "$dir/screen"
[ -f "$dir/err" ] && cat "$dir/err" >&2
exit $status
