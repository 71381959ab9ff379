#!/usr/bin/env python3
"""The report of the win32 dialogue over damaged copies of itself.

    damaged_copies.py MASSIV.exe

Each copy has its STABS entries, their strings or its symbol table damaged
in one way (bytes at random from a fixed seed, texts far beyond their
section, line entries whose offsets wrap round, counts beyond the file) and
is run under wine with "abc" typed at the first prompt. Whatever the damage,
the report must stay that of run-time error 106: its header, one line per
frame that starts with the frame's address (what follows it is the damaged
information's business), the empty line, exit status 106, within the time a
report takes. The undamaged copy names main, so the copies are what is read.
"""
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")
STAB_SIZE = 12
N_FUNCTION, N_TEXTLINE, N_SOURCEFILE, N_INCLUDEFILE = 36, 68, 100, 132


def pe_layout(data):
    """The file header's offset and each section's header fields by name."""
    pe = struct.unpack_from("<I", data, 60)[0]
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional = struct.unpack_from("<H", data, pe + 20)[0]
    sections = {}
    at = pe + 24 + optional
    for _ in range(count):
        name = data[at:at + 8].rstrip(b"\0").decode("latin-1")
        size, pointer = struct.unpack_from("<II", data, at + 16)
        sections[name] = {"header": at, "size": size, "pointer": pointer}
        at += 40
    return pe, sections


def stab_entries(data, sections):
    stab = sections[".stab"]
    return range(stab["pointer"], stab["pointer"] + stab["size"] // STAB_SIZE * STAB_SIZE, STAB_SIZE)


def random_bytes(data, start, length, seed, share=1.0):
    rng = random.Random(seed)
    out = bytearray(data)
    for i in range(start, start + length):
        if rng.random() < share:
            out[i] = rng.randrange(256)
    return out


def with_entries(data, sections, change):
    """CHANGE(type, strpos, desc, value) gives the entry's new fields."""
    out = bytearray(data)
    for at in stab_entries(data, sections):
        strpos, ntype, other, desc, value = struct.unpack_from("<iBBHI", data, at)
        ntype, strpos, desc, value = change(ntype, strpos, desc, value)
        struct.pack_into("<iBBHI", out, at, strpos, ntype, other, desc, value)
    return out


def damages(data):
    pe, sections = pe_layout(data)
    stab, stabstr = sections[".stab"], sections[".stabstr"]
    symbols, symbol_count = struct.unpack_from("<II", data, pe + 12)
    symbol_bytes = len(data) - symbols

    def set_u32(at, value):
        out = bytearray(data)
        struct.pack_into("<I", out, at, value)
        return out

    yield "intact", data
    yield "entries at random", random_bytes(data, stab["pointer"], stab["size"], 1)
    for seed in range(2, 6):
        yield f"entries with bytes changed ({seed})", random_bytes(data, stab["pointer"], stab["size"], seed, 0.02)
    yield "strings at random", random_bytes(data, stabstr["pointer"], stabstr["size"], 6)
    yield "texts far beyond their section", with_entries(
        data, sections, lambda t, s, d, v: (t, 0x7FFFFFF0 if s else s, d, v))
    yield "texts before their section", with_entries(
        data, sections, lambda t, s, d, v: (t, -0x7FFFFFF0 if s else s, d, v))
    yield "line offsets that wrap round", with_entries(
        data, sections, lambda t, s, d, v: (t, s, d, 0xFFFFFFFF if t == N_TEXTLINE else v))
    yield "every function at address 0", with_entries(
        data, sections, lambda t, s, d, v: (t, s, d, 0 if t == N_FUNCTION else v))
    yield "every entry a function entry", with_entries(data, sections, lambda t, s, d, v: (N_FUNCTION, s, d, v))
    yield "every entry a file entry", with_entries(data, sections, lambda t, s, d, v: (N_INCLUDEFILE, s, d, v))
    yield "every entry a unit's end", with_entries(data, sections, lambda t, s, d, v: (N_SOURCEFILE, 0, d, v))
    yield "string section of 4 GiB", set_u32(stabstr["header"] + 16, 0xFFFFFFFF)
    if symbols:
        yield "symbols at random", random_bytes(data, symbols, symbol_bytes, 7)
        yield "symbol count beyond the file", set_u32(pe + 16, 0xFFFFFFFF)
        yield "symbol table beyond the file", set_u32(pe + 12, 0xFFFFFF00)


def check(name, exe, work):
    run = subprocess.run([WINE_RUN, exe], input=b"abc\n", stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=120, cwd=work)
    text = run.stdout.decode("latin-1").replace("\r", "")
    report = text[text.find("Runtime error "):].split("\n") if "Runtime error " in text else []
    problems = []
    lines = []
    if run.returncode != 106:
        problems.append(f"exit status {run.returncode}")
    if not report or not re.fullmatch(r"Runtime error 106 at \$[0-9A-F]{8}", report[0]):
        problems.append("no report of error 106")
    else:
        if "" not in report:
            problems.append("the report does not end with an empty line")
        else:
            lines = report[1:report.index("")]
            if len(lines) < 2:
                problems.append(f"{len(lines)} backtrace lines")
            if lines and not lines[0].startswith("  $" + report[0][-8:]):
                problems.append("the first line is not the error address's")
            for line in lines:
                if not re.match(r"  \$[0-9A-F]{8}( |$)", line) or len(line) > 255:
                    problems.append(f"line {line!r}")
            if name == "intact" and lines and " main, " not in lines[0]:
                problems.append("the undamaged copy does not name main")
    for problem in problems:
        print(f"{name}: {problem}")
    if problems:
        print(text)
    else:
        print(f"{name}: report of error 106, {len(lines)} backtrace lines")
    return not problems


def main():
    source = sys.argv[1]
    data = open(source, "rb").read()
    work = tempfile.mkdtemp(prefix="massiv-damaged-")
    ok = True
    try:
        for i, (name, damaged) in enumerate(damages(data)):
            exe = os.path.join(work, f"copy{i}.exe")
            with open(exe, "wb") as out:
                out.write(damaged)
            ok = check(name, exe, work) and ok
    finally:
        shutil.rmtree(work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
