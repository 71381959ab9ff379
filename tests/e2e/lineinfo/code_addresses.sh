# Sourced: finds return points in a program's code with objdump.
#
# after_call PROGRAM ROUTINE FIRST THEN: the address just after the first call
# to THEN that follows a call to FIRST inside ROUTINE (FIRST empty: the first
# call to THEN), as 8 upper-case hexadecimal digits. Names are given as the
# source has them; SYMBOL_PREFIX (an underscore on win32) is put in front.
# OBJDUMP names the objdump to use.
after_call() {
    "${OBJDUMP:-objdump}" -d --no-show-raw-insn "$1" |
        awk -v routine="<${SYMBOL_PREFIX:-}$2>:" -v first="$3" -v then="<${SYMBOL_PREFIX:-}$4>" '
        index($0, routine) { inside = 1; seen = (first == ""); next }
        inside && /^$/ { exit }
        inside && want { sub(/:$/, "", $1); print $1; exit }
        inside && /call/ {
            if (!seen && index($0, first)) seen = 1
            else if (seen && index($0, then)) want = 1
        }' | { read -r hex && printf '%08X' "0x$hex"; }
}
