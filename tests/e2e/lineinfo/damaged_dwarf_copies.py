#!/usr/bin/env python3
"""Runs copies of a program whose debug information is damaged one way each
and checks the run-time error report of each against the undamaged one.

    damaged_copies.py PROGRAM INPUT STATUS [MEMORY_LIMIT_MB]

Every copy must end with the same exit status and error number in bounded
time (and memory, where a limit is given), its report must have the same
addresses, and each line must be the undamaged line, the address alone, or
the undamaged line's address and function without the source (where only the
line table could not be read): fewer pieces, never other ones.
Copies whose section headers cannot be read must give addresses alone.
Copies with bytes overwritten inside a section may still read as other valid
line entries: their lines keep the address and name the undamaged function
or none, whatever source position the damaged table gives; or the function
the platform's symbolizers find in the damaged copy itself at that place
(bytes that read as another valid routine, inlined code say, are read so by
every reader)."""
import os
import random
import re
import resource
import struct
import subprocess
import sys
import tempfile

program, status = os.path.abspath(sys.argv[1]), int(sys.argv[3])
given_input = sys.argv[2].encode().decode("unicode_escape").encode("latin-1")
memory_limit = int(sys.argv[4]) * 1024 * 1024 if len(sys.argv) > 4 else None


def symbolizers_functions(path, address):
    """The innermost function eu-addr2line and llvm-symbolizer name in PATH at
    the call before the return address ADDRESS (hexadecimal)."""
    place = "0x%X" % (int(address, 16) - 1)
    names = set()
    for command in (["eu-addr2line", "-f", "-i", "-C", "-e", path, place],
                    ["llvm-symbolizer", "--obj=" + path, place]):
        out = subprocess.run(command, capture_output=True, text=True, timeout=60).stdout.split("\n")
        if out and out[0] not in ("", "??"):
            names.add(out[0].split(" inlined at ")[0])
    return names


def limits():
    if memory_limit:
        resource.setrlimit(resource.RLIMIT_AS, (memory_limit, memory_limit))


def report(path):
    run = subprocess.run([path], input=given_input, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=20, preexec_fn=limits)
    text = run.stdout.decode("latin-1").replace("\r", "")
    return run.returncode, text[text.index("Runtime error "):] if "Runtime error " in text else text


def sections(elf):
    shoff, = struct.unpack_from("<Q", elf, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", elf, 0x3A)
    def header(i):
        return struct.unpack_from("<IIQQQQIIQQ", elf, shoff + i * shentsize)
    names_offset = header(shstrndx)[4]
    found = {}
    for i in range(shnum):
        h = header(i)
        name = elf[names_offset + h[0]:elf.index(b"\0", names_offset + h[0])].decode()
        found[name] = (h[4], h[5], shoff + i * shentsize)  # offset, size, where the header lies
    return found


original = open(program, "rb").read()
code, undamaged = report(program)
if code != status or not re.search(r" line \d+ of ", undamaged):
    sys.exit(f"the undamaged program: exit status {code}, report:\n{undamaged}")
expected = undamaged.split("\n")

s = sections(original)
random.seed(20261225)  # the same damage on every run
copies = []  # (what, bytes, what each line may be: "fewer", "bare" or "same function")
for cut in (len(original) // 2, s[".debug_line"][0] + 64, s[".debug_info"][0] + 256):
    copies.append((f"cut at {cut}", original[:cut], "fewer"))
for name in (".debug_line", ".debug_info"):
    offset, size, _ = s[name]
    for stride in (61, 251, 997):
        damaged = bytearray(original)
        for at in range(random.randrange(stride), size, stride):
            damaged[offset + at] = random.randrange(256)
        copies.append((f"{name}, one byte in {stride}", bytes(damaged), "same function"))
damaged = bytearray(original)
struct.pack_into("<Q", damaged, 0x28, 0xFFFFFFFFFFFFFFFF)
copies.append(("section headers at 0xFFFFFFFFFFFFFFFF", bytes(damaged), "bare"))
damaged = bytearray(original)
struct.pack_into("<Q", damaged, s[".shstrtab"][2] + 24, 0xFFFFFFFFFFFFFFFF)
copies.append(("section names at 0xFFFFFFFFFFFFFFFF", bytes(damaged), "bare"))
for name in (".debug_info", ".debug_line", ".debug_abbrev"):
    damaged = bytearray(original)
    struct.pack_into("<Q", damaged, s[name][2] + 24, 0xFFFFFFFFFFFFFF00)
    copies.append((f"{name} at 0xFFFFFFFFFFFFFF00", bytes(damaged), "fewer"))

failures = []
changed = 0
with tempfile.TemporaryDirectory(prefix="massiv damaged copies ") as folder:
    path = os.path.join(folder, "a copy of the program")
    for what, data, rule in copies:
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, 0o755)
        try:
            code, got = report(path)
        except subprocess.TimeoutExpired:
            failures.append(f"{what}: no end within 20 s")
            continue
        lines = got.split("\n")
        changed += got != undamaged
        problems = []
        if code != status:
            problems.append(f"exit status {code}")
        if len(lines) != len(expected) or lines[0] != expected[0]:
            problems.append("not the undamaged report's shape")
        else:
            for line, good in zip(lines[1:], expected[1:]):
                alone = "  " + good.split("  ")[1] if good else ""
                fewer = line == alone or line == good or good.startswith(line + ",")
                function = good.split(",")[0]
                same_function = fewer or line.startswith(function + ",") or line.startswith(alone + " line ") \
                    or line.startswith(alone + " of ")
                if rule == "same function" and not same_function and "," in line:
                    address = line.split("$")[1].split()[0]
                    same_function = line.split(",")[0][len(alone) + 2:] in symbolizers_functions(path, address)
                allowed = {"bare": line == alone, "fewer": fewer, "same function": same_function}[rule]
                if not allowed:
                    problems.append(f"line '{line}' (undamaged: '{good}')")
        if problems:
            failures.append(f"{what}: " + "; ".join(problems) + "\n" + got)
for f in failures:
    print(f)
print(f"{len(copies)} damaged copies, {changed} with another report, {len(failures)} failing")
# Else the damage missed what the lookups read, and the test shows nothing.
sys.exit(1 if failures or changed < len(copies) // 2 else 0)
