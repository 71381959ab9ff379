#!/bin/sh
# The two ways a native program ends by a signal, in a pseudo-terminal whose
# modes the program's console changes: a fault the handler declines (every
# redirection slot taken) and Ctrl+C typed at the terminal. Neither may write
# a report or run the termination sequence; the process dies of the signal;
# and the terminal's modes are afterwards exactly what they were before.
#
#   check_signal_end.sh declined|interrupt PROBE
set -u
what=$1
probe=$(realpath "$2")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

case "$what" in
declined) case_name=declined expected_signal=11 ;;   # SIGSEGV
interrupt) case_name=interrupt expected_signal=2 ;;  # SIGINT
esac

# The shell survives the interrupt (a trap, not ignoring it: an ignored
# signal would stay ignored in the probe) and notes the modes after the
# probe has ended.
inner="trap ':' INT; stty rows 25 cols 80; stty -g >'$dir/before';
FAULT_CASE=$case_name '$probe' 2>'$dir/err'; echo \$? >'$dir/status';
stty -g >'$dir/after'"

# The keys typed: Ctrl+C once the probe waits in its console mode.
type_keys() {
    if [ "$what" = interrupt ]; then
        n=0
        until grep -q waiting "$dir/err" 2>/dev/null || [ $n -ge 100 ]; do sleep 0.1; n=$((n + 1)); done
        sleep 0.2
        printf '\003'
    fi
    n=0
    until [ -s "$dir/after" ] || [ $n -ge 100 ]; do sleep 0.1; n=$((n + 1)); done
}
type_keys | script -qefc "$inner" /dev/null >"$dir/tty" 2>&1

fail=0
complain() {
    echo "$what: $*"
    fail=1
}
status=$(cat "$dir/status" 2>/dev/null)
[ "$status" = $((128 + expected_signal)) ] || complain "exit status '$status', expected death by signal $expected_signal"
grep -q "Runtime error" "$dir/tty" && complain "a report was written"
grep -q "^fpu " "$dir/err" && complain "the termination sequence ran (its exit procedure was called)"
[ -s "$dir/before" ] && cmp -s "$dir/before" "$dir/after" ||
    complain "terminal modes before '$(cat "$dir/before")', after '$(cat "$dir/after" 2>/dev/null)'"
if [ $fail -ne 0 ]; then
    echo "--- standard error:"
    cat "$dir/err"
fi
exit $fail
