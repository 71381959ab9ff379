#!/bin/sh
# The native reader against the platform's symbolizer over whole programs:
# every function symbol's start, every row of the line tables and the last
# byte of every call (the place a return address's line names), each looked
# up by the reader (lineinfo_places) and by llvm-symbolizer, and compared
# where either knows a source file (code without debug information is named
# by its symbol alone, and two demanglers need not spell a name alike).
#
#   dwarf_sweep.sh PLACES PROGRAM...
#
# The symbolizer's innermost place is taken as it is, except that:
# - a compiler's clone of a routine is named by its symbol here ("[clone
#   .part.0]") and as the routine it was cloned from there ("(.part.0)" for
#   some): the clone's suffix is not compared;
# - its names are the raw ones, demangled here by c++filt (the demangler of
#   the C++ run-time the program uses; another spells lambdas otherwise);
#   the C++ run-time's demangler and c++filt's may still differ in the
#   parentheses of expressions inside a type (decltype), which are not
#   compared;
# - the reader's names end at 254 characters, the longest a line holds;
# - a file without a line (line 0: the compiler's start-up and end code) is
#   no source position.
set -u
places=$1
shift
work=$(mktemp -d /tmp/massiv-dwarf-sweep-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0

for program; do
    {
        nm --defined-only "$program" | awk '$2 ~ /^[TtWw]$/ { print toupper($1) }'
        objdump --dwarf=decodedline "$program" 2>/dev/null | awk '$3 ~ /^0x[0-9a-f]+$/ { print toupper(substr($3, 3)) }'
        objdump -d --no-show-raw-insn -w "$program" | awk '
            function hex(s,  i, v) { v = 0; s = tolower(s)
                for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
                return v }
            /^ *[0-9a-f]+:\t/ { here = $1; sub(/:$/, "", here)
                                if (calling) printf "%X\n", hex(here) - 1
                                calling = ($2 ~ /^call/) }
            !/^ *[0-9a-f]+:\t/ { calling = 0 }'
    } | sed 's/^0*//' | awk 'length($0) > 0 { printf "%016s\n", $0 }' | tr ' ' 0 | sort -u > "$work/addresses"
    count=$(wc -l < "$work/addresses")
    if [ "$count" -lt 100 ]; then
        echo "$program: only $count addresses found"
        status=1
        continue
    fi

    sed 's/^/0x/' "$work/addresses" | llvm-symbolizer --no-demangle --obj="$program" | c++filt > "$work/symbolizer"
    "$places" "$program" < "$work/addresses" > "$work/reader" || { status=1; continue; }

    awk -v program="$program" -v reader="$work/reader" -v longest=254 '
        function plain(name) {
            gsub(/ \[clone [^]]*\]/, "", name)
            return name == "??" ? "" : name
        }
        function bare(name) { gsub(/[()]/, "", name); return name }
        BEGIN { while ((getline l < reader) > 0) got[++m] = l; RS = "" ; FS = "\n" }
        {
            # The innermost place: the block'"'"'s first two lines.
            n++
            where = $2
            sub(/:[0-9]+$/, "", where)              # the column
            line = where; sub(/.*:/, "", line)
            file = where; sub(/:[0-9]+$/, "", file)
            if (file == "??" || line == 0) { file = ""; line = 0 }
            split(got[n], r, "|")
            func = plain($1)
            ours_func = plain(r[2]); ours_file = r[3]; ours_line = r[4]
            if (ours_line == 0) ours_file = ""
            if (file == "" && ours_file == "") { skipped++; next }
            compared++
            same_func = ours_func == func || bare(ours_func) == bare(func) ||
                        (length(r[2]) == longest && index(bare(func), bare(ours_func)) == 1)
            if (same_func && ours_file == file && ours_line == line) next
            if (++wrong <= 200)
                printf "%s: %s: reader \"%s\" %s:%s; symbolizer \"%s\" %s:%s\n",
                       program, r[1], r[2], ours_file, ours_line, $1, file, line
        }
        END {
            if (m != n) { printf "%s: %d answers from the reader for %d addresses\n", program, m, n; exit 1 }
            printf "%s: %d addresses, %d compared, %d differ; %d without a source file from either\n",
                   program, n, compared, wrong, skipped
            exit wrong != 0 || compared < 100
        }' "$work/symbolizer" || status=1
done
exit $status
