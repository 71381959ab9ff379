#!/bin/sh
# The ways a native program ends at once, in a pseudo-terminal whose modes
# the program's console changes: a fault the handler declines (every
# redirection slot taken) and Ctrl+C typed at the terminal, which end the
# process by their signal, and a fault whose error path faults in turn (a
# stack pointer in the kernel's half of the address space leaves it no
# stack), which ends it with the first fault's exit status. None may write a report or run the
# termination sequence, and the terminal's modes are afterwards exactly what
# they were before. The probe is ended after a minute should it never end by itself
# (in the foreground: it must own the terminal).
#
#   check_abrupt_end.sh declined|interrupt|wild_stack_pointer PROBE
set -u
what=$1
probe=$(realpath "$2")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The probe's case and the exit status it must end with.
case "$what" in
declined) expected_status=$((128 + 11)) ;;   # SIGSEGV
interrupt) expected_status=$((128 + 2)) ;;   # SIGINT
wild_stack_pointer) expected_status=216 ;;
esac

# The shell survives the interrupt (a trap, not ignoring it: an ignored
# signal would stay ignored in the probe) and notes the modes after the
# probe has ended.
inner="trap ':' INT; stty rows 25 cols 80; stty -g >'$dir/before';
FAULT_CASE=$what timeout --foreground -s KILL 60 '$probe' 2>'$dir/err'; echo \$? >'$dir/status';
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
[ "$status" = 137 ] && complain "the probe did not end by itself (ended after a minute)"
[ "$status" = "$expected_status" ] || complain "exit status '$status', expected $expected_status"
grep -q "no fault" "$dir/err" && complain "the fault did not happen"
grep -q "Runtime error" "$dir/tty" && complain "a report was written"
grep -q "^fpu " "$dir/err" && complain "the termination sequence ran (its exit procedure was called)"
[ -s "$dir/before" ] && cmp -s "$dir/before" "$dir/after" ||
    complain "terminal modes before '$(cat "$dir/before")', after '$(cat "$dir/after" 2>/dev/null)'"
if [ $fail -ne 0 ]; then
    echo "--- standard error:"
    cat "$dir/err"
fi
exit $fail
