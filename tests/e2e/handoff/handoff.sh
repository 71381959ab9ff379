#!/bin/sh
# The console hand-off against a real host window: wine with an X server
# (Xvfb, started and stopped here) and a prefix of its own, the host and the
# program in one console (a pseudo-terminal of 80 columns and 25 rows).
#
#   handoff.sh HOST PROBE PREFIX
#
# HOST is handoff_host.exe, PROBE the fault probe, PREFIX the wine prefix to
# use (made on the first run).
set -u
root=$(cd "$(dirname "$0")/../../.." && pwd)
host=$(realpath "$1")
probe=$(realpath "$2")
mkdir -p "$3"
export WINEPREFIX="$(realpath "$3")"

dir=$(mktemp -d)
xvfb_pid=""
cleanup() {
    wineserver -k 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT

"$root/scripts/wine-prefix" || { echo "cannot make the wine prefix $WINEPREFIX"; exit 1; }
wineserver -k 2>/dev/null

# Xvfb picks a free display and tells its number on descriptor 3.
Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
n=0
while [ ! -s "$dir/display" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
[ -s "$dir/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$dir/display")"

fail=0

# run NAME MODE CASE STDOUT [tty|notty]: the host runs the probe with CASE.
run() {
    name=$1 mode=$2 case_name=$3 stdout=$4 console=${5:-tty}
    log="$dir/$name.log"
    rm -f "$log"
    [ "$stdout" != "-" ] && stdout="Z:$dir/$stdout"
    command="'$root/scripts/wine-run' '$host' $mode 'Z:$log' '$stdout' 'Z:$probe'"
    if [ "$console" = tty ]; then
        FAULT_CASE=$case_name script -qefc "stty rows 25 cols 80; exec $command" /dev/null \
            </dev/null >"$dir/$name.tty" 2>&1
    else
        FAULT_CASE=$case_name sh -c "exec $command" </dev/null >"$dir/$name.tty" 2>&1
    fi
    if [ -f "$log" ]; then
        tr -d '\r' <"$log" >"$log.lf"
    else
        echo "$name: the host wrote no log; what the terminal showed:"
        cat "$dir/$name.tty"
        : >"$log.lf"
    fi
}

# expect NAME LINE...: the log holds exactly these lines (extended regular
# expressions), in this order.
expect() {
    name=$1
    shift
    log="$dir/$name.log.lf"
    i=1
    for pattern in "$@"; do
        line=$(sed -n "${i}p" "$log")
        if ! printf '%s\n' "$line" | grep -Eqx -- "$pattern"; then
            echo "$name: line $i '$line', expected '$pattern'"
            fail=1
        fi
        i=$((i + 1))
    done
    extra=$(sed -n "${i},\$p" "$log")
    if [ -n "$extra" ]; then
        echo "$name: more than expected:"
        printf '%s\n' "$extra"
        fail=1
    fi
    if [ $fail -ne 0 ]; then
        echo "--- $name: the whole log"
        cat "$log"
    fi
}

record='lparam=[0-9A-F]{8}'
whole_console='cursor=[0-9]+,[0-9]+ size=80x25 attributes=7 length=4000 reserved=0 cells=match'

# Nobody refuses: each termination sends the first query and the thread
# query, and nothing else.
run silent_normal silent normal -
expect silent_normal "query C333 wparam=pid $record" "query C336 wparam=tid lparam=pid" "exit 0"
run silent_fault silent null_write -
expect silent_fault "query C333 wparam=pid $record" "query C336 wparam=tid lparam=pid" "exit 216"

# A host refuses the first query: the data message follows at once, with the
# console as it is at the end, the report already on it.
run host_fault host null_write -
expect host_fault "query C333 wparam=pid $record" "data wparam=0 $whole_console report=yes text=no" "exit 216"
run host_normal host normal -
expect host_normal "query C333 wparam=pid $record" "data wparam=0 $whole_console report=no text=yes" "exit 0"

# With the standard output redirected the capture reads "CONOUT$"; the
# report went to the file, not to the console.
run host_redirected host null_write redirected.txt
expect host_redirected "query C333 wparam=pid $record" "data wparam=0 $whole_console report=no text=no" "exit 216"

# Without any console the capture fails: no data message.
run host_no_console host null_write - notty
expect host_no_console "query C333 wparam=pid $record" "exit 216"

exit $fail
