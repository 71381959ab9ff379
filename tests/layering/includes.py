#!/usr/bin/env python3
"""The layering of includes: each layer's sources include only headers of
their own layer and of the layers below it, and above platform/ no header of
the operating system. The unit tests of a layer include what that layer may,
the memory backend they run on and the tests' support. A lower layer that
included a header of a higher one would build cleanly whenever it used only
its types and constants, which the link checks cannot see.

    includes.py ROOT     checks the tree at ROOT; prints each fault, fails
                         if there is one
"""
import os
import re
import sys

# Each file belongs to the unit of the longest folder its path starts with.
UNITS = {
    "platform/": "platform",  # the seam, the processor, the code pages
    "platform/posix/keys/": "posix_keys",
    "platform/posix/screen/": "posix_screen",
    "platform/posix/": "posix",
    "platform/win32/": "win32",
    "platform/memory/": "memory",
    "textio/": "textio",
    "runtime/": "runtime",
    "console/": "console",
    "program/": "program",
}

# What each unit may include besides itself. The backends do not include
# each other; the posix keys and screen lie below the rest of their backend;
# above platform/ only the seam is seen, never a backend.
BELOW = {
    "platform": [],
    "posix_keys": ["platform"],
    "posix_screen": ["platform"],
    "posix": ["posix_keys", "posix_screen", "platform"],
    "win32": ["platform"],
    "memory": ["platform"],
    "textio": ["platform"],
    "runtime": ["textio", "platform"],
    "console": ["runtime", "textio", "platform"],
    "program": ["console", "runtime", "textio", "platform"],
}

# The unit tests of each unit, by folder.
TESTS = {
    "tests/unit/platform/posix/keys/": "posix_keys",
    "tests/unit/platform/posix/screen/": "posix_screen",
    "tests/unit/platform/posix/": "posix",
    "tests/unit/textio/": "textio",
    "tests/unit/runtime/": "runtime",
    "tests/unit/console/": "console",
    "tests/unit/program/": "program",
}

# What every unit test may include too: its backend, the tests' support
# (which may itself use the memory backend and the run-time, not the
# console device) and the models the fuzz targets share with the tests.
TEST_SUPPORT = {"tests/support/": "test_support", "fuzz/": "fuzz_models"}
SUPPORT_BELOW = {
    "test_support": ["memory", "runtime", "textio", "platform"],
    "fuzz_models": [],
}

# The libraries the run-time reads its debug information with, and the
# compiler's ABI header for routine names: not the operating system's.
LIBRARY_HEADERS = {"cxxabi.h", "dwarf.h", "elfutils/libdwfl.h"}
ABOVE_PLATFORM = {"textio", "runtime", "console", "program"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE = (".cpp", ".h")


def longest_prefix(path, table):
    best = None
    for prefix in table:
        if path.startswith(prefix) and (best is None or len(prefix) > len(best)):
            best = prefix
    return table[best] if best else None


def unit_of(path):
    """The unit a file's own code belongs to, or None where it is no layer's."""
    return longest_prefix(path, UNITS) or longest_prefix(path, TEST_SUPPORT)


def allowed_for(path):
    """(name of the file's place, the units it may include), or None."""
    tested = longest_prefix(path, TESTS)
    if tested:
        units = {tested, *BELOW[tested]}
        return f"the tests of {tested}", units | {"memory", "test_support", "fuzz_models"} | {
            "tests of " + u for u in units}
    support = longest_prefix(path, TEST_SUPPORT)
    if support:
        if support == "fuzz_models" and not path.endswith(".h"):
            return None  # a fuzz target is a program: it may use anything
        return support, {support, *SUPPORT_BELOW[support]}
    unit = longest_prefix(path, UNITS)
    if unit:
        return unit, {unit, *BELOW[unit]}
    return None


def included_unit(path):
    tested = longest_prefix(path, TESTS)
    return "tests of " + tested if tested else unit_of(path)


def resolve(root, including, name):
    """A quoted include as a path from the root: next to the including file
    if there is such a file, else from the root (the build's include path)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if os.path.isfile(os.path.join(root, beside)):
        return beside.replace(os.sep, "/")
    return name


def faults_of(root, path):
    place = allowed_for(path)
    if place is None:
        return []
    name, allowed = place
    unit = longest_prefix(path, UNITS)
    faults = []
    with open(os.path.join(root, path), encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, header = match.groups()
            where = f"{path}:{number}: "
            if kind == "<":
                if unit in ABOVE_PLATFORM and header.endswith(".h") and header not in LIBRARY_HEADERS:
                    faults.append(where + f"<{header}> is a system header, which only platform/ includes")
                continue
            target = resolve(root, path, header)
            of = included_unit(target)
            if of is not None and of not in allowed:
                faults.append(where + f"{target} is of {of}, which {name} may not include")
    return faults


def sources(root):
    for top in ("platform", "textio", "runtime", "console", "program", "tests/unit", "tests/support", "fuzz"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if file.endswith(SOURCE):
                    yield os.path.relpath(os.path.join(folder, file), root).replace(os.sep, "/")


def main():
    root = sys.argv[1]
    faults = [f for path in sources(root) for f in faults_of(root, path)]
    for fault in faults:
        print(fault)
    if not faults:
        print("every include is of its own layer or one below it")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
