#!/bin/sh
# The STABS reader against the platform's symbolizer over whole programs:
# every function start, every line entry and the last byte of every call
# (the place a return address's line names) in the routines of the
# programs' own units, each looked up by the reader (lineinfo_places under
# wine) and by i686-w64-mingw32-addr2line, and compared.
#
#   stabs_sweep.sh PLACES.exe PROGRAM.exe...
#
# The symbolizer's answer is taken as it is, except where it is known to be
# wrong or to differ by choice:
# - Its names are the raw ones of the entries; they are demangled here as the
#   report shows them, without a stdcall routine's "@4".
# - Where the line lies in another file than its routine's own (code inlined
#   from a header), it pairs the outer routine with the inlined file and line;
#   the reader names that place without the routine.
# - It gives no line ("?") in a routine whose entries come before those of the
#   routine below it in the section (start-up and cold code placed after all
#   units): there the routine and the file are compared.
# - The compiler gives some routines no function entry (its clones of lambdas
#   and of member functions of local classes); their line entries follow the
#   routine's before them. The symbolizer names them as that routine and
#   counts their lines from its start. In such a routine only the name is
#   compared, with its symbol's; in the routine before it only the name too
#   (or none, where the reader finds the place in code inlined from another
#   file).
set -u
places=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
. "$here/symbolizer.sh"

work=$(mktemp -d /tmp/massiv-sweep-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0

for program; do
    stabs_entries "$program" > "$work/entries"
    awk -F '\t' '$2 == "own" { print $3 "\t" $4 }' "$work/entries" > "$work/own"

    routines_of "$program" "$work/entries" > "$work/routines"

    # Every call inside those routines: the last byte of the call.
    "$OBJDUMP" -d "$program" | awk -v routines="$work/routines" "$HEX"'
        BEGIN { while ((getline l < routines) > 0) { split(l, f, "\t"); known[f[1]] = 1 } }
        /^[0-9a-f]+ <.*>:$/ { inside = (toupper($1) in known); next }
        inside && /^ *[0-9a-f]+:\t/ {
            split($0, part, "\t")
            if (part[3] !~ /^call/) next
            at = part[1]; sub(/:$/, "", at); sub(/^ */, "", at)
            printf "%08X\n", hex(at) + split(part[2], bytes, " ") - 1
        }' > "$work/calls"
    { awk -F '\t' '$2 == "fun" || $2 == "line" { print $1 }' "$work/entries"
      awk -F '\t' '$2 == "symbol" { print $1 }' "$work/routines"
      cat "$work/calls"; } | sort -u > "$work/addresses"
    count=$(wc -l < "$work/addresses")
    if [ "$count" -lt 20 ]; then
        echo "$program: only $count addresses found"
        status=1
        continue
    fi

    # The symbolizer at each address, the symbols' names as shown.
    sed 's/^/0x/' "$work/addresses" | "$ADDR2LINE" -f -e "$program" | paste - - > "$work/symbolizer"
    cut -f1 "$work/symbolizer" | readable | paste - "$work/symbolizer" > "$work/expected"
    awk -F '\t' '{ print $2 == "symbol" ? $3 : "-" }' "$work/routines" | readable |
        paste "$work/routines" - > "$work/routines_named"
    "$root/scripts/wine-run" "$places" "$program" < "$work/addresses" | tr -d '\r' > "$work/reader"

    awk -F '\t' -v program="$program" -v owns="$work/own" -v reader="$work/reader" \
        -v routines="$work/routines_named" "$HEX"'
        function file_of(where) { sub(/:[^:]*$/, "", where); return where }
        function line_of(where) { sub(/.*:/, "", where); sub(/ .*/, "", where); return where }
        BEGIN {
            # Routines of one name in several units (static ones): the file
            # of each is own to the name.
            while ((getline l < owns) > 0) { split(l, f, "\t"); named[f[1]] = 1; own[f[1], f[2]] = 1 }
            while ((getline l < reader) > 0) got[++m] = l
            while ((getline l < routines) > 0) {
                split(l, f, "\t"); n++; start[n] = hex(f[1]); kind[n] = f[2]; symbol[n] = f[4]
                if (f[2] == "symbol" && n > 1 && kind[n - 1] == "entry") before_symbol[n - 1] = 1
            }
            at = 1
        }
        {
            split(got[NR], r, "|")
            address = hex(r[1])
            while (at < n && start[at + 1] <= address) at++
            func = $1; file = file_of($3); line = line_of($3)
            if (func == "??") func = ""
            if (file == "??") file = ""
            if (kind[at] == "symbol") {
                names_only++
                ok = r[2] == symbol[at]
                func = symbol[at]
            } else if (at in before_symbol) {
                # Left out where the reader finds the place in inlined code.
                names_only++
                ok = r[2] == func || r[2] == ""
            } else {
                # Code inlined from another file: its place alone.
                if (func != "" && ($2 in named) && !(($2, file) in own)) func = ""
                ok = r[2] == func && r[3] == file
                if (line == "?" || line == "0") no_line++
                else ok = ok && r[4] == line
            }
            if (!ok && ++wrong <= 20)
                printf "%s: %s: reader \"%s\" \"%s\" %s; symbolizer \"%s\" %s\n",
                       program, r[1], r[2], r[3], r[4], func, $3
        }
        END {
            if (m != NR) { printf "%s: %d answers from the reader for %d addresses\n", program, m, NR; exit 1 }
            printf "%s: %d addresses, %d differ; %d without a line from the symbolizer, %d by name only\n",
                   program, NR, wrong, no_line, names_only
            exit wrong != 0
        }' "$work/expected" || status=1
done
exit $status
