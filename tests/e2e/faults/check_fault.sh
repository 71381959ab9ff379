#!/bin/sh
# Runs the fault probe with one case and checks the run-time error report the
# fault must end in.
#
#   check_fault.sh CASE ERROR FPU RUNNER...
#
# ERROR is the run-time error number expected, or "declined" (the handler
# leaves the fault to the system: no report, the process dies of it). FPU is
# "reset" when the floating-point unit must be back in its start state after
# the fault, "kept" when it must still be in the state the probe set. RUNNER
# is the probe, or a runner followed by the probe.
set -u
case_name=$1
error=$2
fpu=$3
shift 3

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
out=$dir/out
err=$dir/err

FAULT_CASE=$case_name "$@" >"$out" 2>"$err" </dev/null
status=$?
# The report, from its header on (on a console other rows come first).
tr -d '\r' <"$out" | sed -n '/^Runtime error /,$p' >"$out.lf"

fail=0
complain() {
    echo "$case_name: $*"
    fail=1
}

# An address in a report: 8 hexadecimal digits, more where it needs them.
hex='[0-9A-F]\{8,16\}'
# An address as 16 digits, so that any two compare as text.
wide() {
    padded="0000000000000000$1"
    printf '%s\n' "${padded#"${padded%????????????????}"}"
}

case "$error" in
declined)
    grep -q "Runtime error" "$out" && complain "a report was written"
    grep -q "^fpu " "$err" && complain "the termination sequence ran (exit procedure called)"
    [ "$status" -eq 0 ] && complain "exit status 0"
    ;;
*)
    site=$(sed -n 's/^site //p' "$err")
    [ -n "$site" ] || complain "the probe did not reach its fault"
    set -- $site
    low=$(wide "$1") high=$(wide "$2") caller=$(wide "$4") within=$6
    header=$(sed -n 1p "$out.lf")
    address=$(printf '%s\n' "$header" | sed -n "s/^Runtime error $error at \\\$\\($hex\\)\$/\\1/p")
    if [ -z "$address" ]; then
        complain "report header '$header', expected 'Runtime error $error at \$XXXXXXXX'"
    else
        # Fixed-width upper-case hexadecimal compares as text.
        address=$(wide "$address")
        if [ "$(printf '%s\n%s\n' "$low" "$address" | sort | head -n 1)" != "$low" ] ||
           [ "$(printf '%s\n%s\n' "$address" "$high" | sort | tail -n 1)" != "$high" ]; then
            complain "error address $address outside the faulting instruction's $low..$high"
        fi
        line2=$(wide "$(sed -n "2s/^  \\\$\\($hex\\).*/\\1/p" "$out.lf")")
        [ "$line2" = "$address" ] || complain "the error address line shows $line2, not $address"
        callers=$(sed -n '3,$p' "$out.lf" | sed '/^$/,$d' | sed -n "s/^  \\\$\\($hex\\).*/\\1/p" | head -n "$within" |
                  while read -r a; do wide "$a"; done)
        if [ "$within" -eq 0 ]; then
            # The report goes on at once with the empty line that ends it.
            [ "$(sed -n 3p "$out.lf")" = "" ] && [ "$(wc -l <"$out.lf")" -ge 3 ] ||
                complain "line 3 of the report '$(sed -n 3p "$out.lf")', expected the empty line (no caller lines)"
        elif [ "$within" -eq 1 ]; then
            [ "$callers" = "$caller" ] || complain "first caller line at '$callers', expected the faulting routine's caller $caller"
        else
            printf '%s\n' "$callers" | grep -qx "$caller" ||
                complain "none of the first $within caller lines ($callers) is the raising routine's caller $caller"
        fi
    fi
    expected_status=$((error % 256))
    [ "$status" -eq "$expected_status" ] || complain "exit status $status, expected $expected_status"
    state=$(sed -n 's/^fpu //p' "$err")
    case "$fpu" in
    reset) wanted="1332 00001900" ;;
    kept) wanted="1F32 00007900" ;;
    esac
    [ "$state" = "$wanted" ] || complain "floating-point state after the fault '$state', expected '$wanted' ($fpu)"
    grep -q "no fault" "$err" && complain "the fault did not happen"
    ;;
esac

if [ $fail -ne 0 ]; then
    echo "--- exit status $status; standard output:"
    tr -d '\r' <"$out"
    echo "--- standard error:"
    cat "$err"
fi
exit $fail
