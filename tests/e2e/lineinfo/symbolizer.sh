# Sourced: what the platform's own tools say of a win32 program's STABS
# entries and symbols, for the comparisons of the backtrace lines with the
# symbolizer. OBJDUMP, NM and CXXFILT name the tools.
OBJDUMP=${OBJDUMP:-i686-w64-mingw32-objdump}
NM=${NM:-i686-w64-mingw32-nm}
CXXFILT=${CXXFILT:-i686-w64-mingw32-c++filt}
ADDR2LINE=${ADDR2LINE:-i686-w64-mingw32-addr2line}

# Hexadecimal digits to a number, for any awk.
HEX='function hex(s,  i, v) { v = 0; s = tolower(s)
    for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return v }'

# Names as the report shows them: without "@N", demangled.
readable() {
        sed 's/@[0-9][0-9]*$//' | "$CXXFILT" -n
}

# stabs_entries PROGRAM: the entries as objdump lists them, one a line,
# fields separated by tabs: "START unit END" for each unit's code, "ADDRESS
# fun NAME" for each function entry, "ADDRESS line" for each line entry (its
# offset from the function before it added), and "START own NAME FILE": the
# routine's own file, that of its first line entry (its opening line).
stabs_entries() {
    "$OBJDUMP" -G "$1" | awk "$HEX"'
        function text() { t = $0; sub(/^ *[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ */, "", t); return t }
        $2 == "SO" { t = text()
                     if (t == "") { if (file != "") printf "%08X\tunit\t%08X\n", unit, hex($5); dir = ""; file = "" }
                     else if (last == "SO") { dir = file; file = t }
                     else { dir = ""; file = t; unit = hex($5) } }
        $2 == "SOL" { file = text() }
        $2 == "FUN" && NF >= 7 { split(text(), name, ":"); start = hex($5); routine = name[1]; opened = 0
                                 printf "%08X\tfun\t%s\n", start, routine }
        $2 == "SLINE" { printf "%08X\tline\n", start + hex($5)
                        if (!opened && routine != "") {
                            opened = 1
                            printf "%08X\town\t%s\t%s\n", start, routine, (file ~ /^\// ? file : dir file) } }
        { last = $2 }'
}

# routines_of PROGRAM ENTRIES: the routines of the units' code in address
# order, "START entry" for those with a function entry and "START symbol
# NAME" for those with only a symbol (the platform's leading underscore
# dropped); ENTRIES is what stabs_entries gave.
routines_of() {
    "$NM" -n "$1" | awk -v entries="$2" "$HEX"'
        BEGIN { while ((getline l < entries) > 0) { split(l, f, "\t")
                    if (f[2] == "fun") fun[f[1]] = 1
                    if (f[2] == "unit") { units++; low[units] = hex(f[1]); high[units] = hex(f[3]) } } }
        $2 == "t" || $2 == "T" {
            at = hex($1); a = toupper($1)
            if (a in fun) { if (!(a in done)) print a "\tentry"; done[a] = 1; next }
            for (u = 1; u <= units; u++)
                if (low[u] <= at && at < high[u] && $3 !~ /^\./) { print a "\tsymbol\t" substr($3, 2); next }
        }'
}
