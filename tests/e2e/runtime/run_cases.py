#!/usr/bin/env python3
"""End-to-end cases of the run-time's checks, errors and termination.

Each case runs one program (a test program of this folder, or the dialogue
itself) with its standard output on a terminal ("console": a pseudo-terminal,
so that the handle is a character device; under wine this gives the program a
real console), on a file or on a pipe, and compares what it wrote and its exit
status with the case's expectations.

Addresses in reports are checked against the program's own symbols: an
address expected in a routine must lie inside it and directly after a call
instruction (found with nm and objdump).

On a file or a pipe the report is plain text on both builds: the console
write falls back to UTF-8 bytes where the standard output is no console
(native writes LF line ends there, win32 CR LF; the comparison reads lines).
"""

import argparse
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import tty
import fcntl
import time


# ---- Expected output -------------------------------------------------------

class Header:
    """ "Runtime error <code> at $XXXXXXXX", the address inside `routine`
    directly after a call (or, with at_start, the routine's first byte).
    prefix: text before it on the same line (None: any)."""

    def __init__(self, code, routine, prefix="", at_start=False):
        self.code, self.routine, self.prefix, self.at_start = code, routine, prefix, at_start


class AddressLine:
    """The line for the address of the header before it."""


class Callers:
    """`count` caller lines, each inside `routine` (None: anywhere)."""

    def __init__(self, routine, count=1):
        self.routine, self.count = routine, count


class AnyCallers:
    """Zero or more caller lines, wherever they point."""


class NoReport:
    """Whatever comes, as long as no report header is in it."""


class SkipToHeader:
    """Whatever comes before the next line that holds a report header."""


class MaybeCaller:
    """One caller line inside `routine`, if the next line is one."""

    def __init__(self, routine):
        self.routine = routine


EMPTY = ""
ENTRY = "EXE_ENTRY"  # the start-up code that called the main program
LIBRARY = None  # as a Header's routine: code of a shared library, above 4 GiB


def report(code, routine, *callers, prefix=""):
    """A whole report: header, address line, the callers, the empty line."""
    return [Header(code, routine, prefix), AddressLine(), *callers, EMPTY]


# ---- The table -------------------------------------------------------------
#
# program: a test program of this folder, or "massiv" for the dialogue.
# stdout: "console", "file" or "pipe". input: bytes for the standard input.
# expect: the lines written, in order. status: the exit status.
# builds: the builds the case runs on (default both).

CASES = {
    "chain_of_20_on_console": dict(
        program="rt_chain", stdout="console", status=201,
        expect=report(201, "LEVEL", Callers("LEVEL", 9))),
    "chain_of_20_on_file": dict(
        program="rt_chain", stdout="file", status=201,
        expect=report(201, "LEVEL", Callers("LEVEL", 18), Callers("main"), Callers(ENTRY))),
    "nil_frame_gives_three_lines": dict(
        program="rt_nil_base", stdout="console", status=203,
        expect=[Header(203, "MARK", at_start=True), AddressLine(), EMPTY]),
    "error_300_exits_with_44": dict(
        program="rt_error_300", stdout="console", status=44,
        expect=report(300, "main", Callers(ENTRY))),
    "halt_without_error_writes_nothing": dict(
        program="rt_halt", stdout="console", status=3, expect=[]),
    "normal_end_flushes_output": dict(
        program="rt_normal_end", stdout="console", status=0, expect=["left in OUTPUT"]),
    # A carriage return that ends the output is its last byte, not held back
    # for a line feed that never comes.
    "carriage_return_ends_the_file": dict(
        program="rt_carriage_return_end", stdout="file", status=0, expect=["first", "abc\r"]),
    "carriage_return_ends_the_pipe": dict(
        program="rt_carriage_return_end", stdout="pipe", status=0, expect=["first", "abc\r"]),
    "iocheck_clears_the_code_first": dict(
        program="rt_iocheck", stdout="console", status=105,
        expect=["first IOCHECK returned", "INOUTRES when recorded: 0",
                *report(105, "main", Callers(ENTRY))]),
    "stack_check_at_the_limit": dict(
        program="rt_stack_check", stdout="console", status=202,
        expect=["check with 16401 bytes left returned", "check after the failure returned",
                # the error-address line names the check itself; the walk
                # stops where the next frame (main's stack) is not above
                *report(202, "STACKCHECK", Callers("check_stack_at"))]),
    "stack_overflow_on_console": dict(
        program="rt_stack_overflow", stdout="console", status=202,
        expect=["stack length: 262144", re.compile(r"left at the failing check: (\d+)"),
                *report(202, "STACKCHECK", Callers("DESCEND", 9))]),
    "stack_overflow_on_file": dict(
        program="rt_stack_overflow", stdout="file", status=202,
        expect=["stack length: 262144", re.compile(r"left at the failing check: (\d+)"),
                *report(202, "STACKCHECK", Callers("DESCEND", 257))]),
    "exit_procedure_error_replaces_the_first": dict(
        program="rt_exit_procedure_error", stdout="console", status=215,
        expect=["first exit procedure", "second exit procedure",
                *report(215, "FIRST_EXIT_PROCEDURE", AnyCallers())]),
    "finaliser_error_replaces_the_first": dict(
        program="rt_finaliser_error", stdout="console", status=204,
        expect=["resource tables finalised", "backtrace service finalised",
                "base run-time finalised", *report(204, "RESOURCES_FINAL", AnyCallers())]),
    "failed_write_silences_the_rest": dict(
        program="rt_write_failure", stdout="console", status=201,
        expect=[Header(201, "CALLER")]),
    "cleanups_run_innermost_first": dict(
        program="rt_cleanup", stdout="console", status=201,
        expect=["clean-up on the normal way out", "inner clean-up", "outer clean-up",
                *report(201, "main", Callers(ENTRY))]),
    "cleanup_without_address_ends_in_217": dict(
        program="rt_cleanup_no_address", stdout="console", status=217,
        expect=["clean-up", *report(217, "propagate_into_cleanup_blocks", AnyCallers())]),
    # strlen faults in the C library, where it keeps no frame: the callers
    # start with the caller of MEASURE (under the sanitizers, their strlen
    # stands between and keeps one, so MEASURE may come first).
    "fault_in_a_library_shows_the_whole_address": dict(
        program="rt_library_fault", stdout="console", status=216, builds=["native"],
        expect=["measuring", Header(216, LIBRARY), AddressLine(), MaybeCaller("MEASURE"),
                Callers("main"), Callers(ENTRY), EMPTY]),
    "error_in_the_walk_ends_only_the_walk": dict(
        program="rt_walk_error", stdout="console", status=201,
        expect=report(201, "LEVEL", Callers("LEVEL", 2))),
    "fault_in_the_walk_ends_only_the_walk": dict(
        program="rt_walk_fault", stdout="console", status=201,
        expect=report(201, "LEVEL", Callers("LEVEL", 1))),
    "error_in_the_address_line_reports_the_newer": dict(
        program="rt_address_line_error", stdout="console", status=204,
        expect=[Header(201, "main"), Header(204, "FAILING_FORMATTER"), AddressLine(), EMPTY]),
    "error_in_a_flush_is_not_retried": dict(
        program="rt_flush_error", stdout="console", status=204,
        expect=[*report(201, "main", Callers(ENTRY)),
                *report(204, "FAILING_DRIVER", AnyCallers())]),
    # The dialogue itself, with its backtrace service: the report follows
    # whatever the console device showed (the prompt, the typed line), and
    # its lines carry source positions after the address.
    "dialogue_abc_is_106": dict(
        program="massiv", stdout="pipe", input=b"abc\n", status=106,
        expect=[SkipToHeader(), *report(106, "main", Callers(ENTRY), prefix=None)]),
    "dialogue_32768_is_201": dict(
        program="massiv", stdout="pipe", input=b"32768\n", status=201,
        expect=[SkipToHeader(), *report(201, "main", Callers(ENTRY), prefix=None)]),
    "dialogue_abc_is_106_on_console": dict(
        program="massiv", stdout="console", input=b"abc\r", wait_for=b":>", status=106,
        builds=["win32"], expect=[SkipToHeader(), *report(106, "main", Callers(ENTRY), prefix=None)]),
    "dialogue_32768_is_201_on_console": dict(
        program="massiv", stdout="console", input=b"32768\r", wait_for=b":>", status=201,
        builds=["win32"], expect=[SkipToHeader(), *report(201, "main", Callers(ENTRY), prefix=None)]),
    # Ctrl+C typed at the terminal (its interrupt signal, which wine makes the
    # console's Ctrl+C): Windows' STATUS_CONTROL_C_EXIT, 0xC000013A, of which
    # the shell sees the low byte, 58.
    "dialogue_ctrl_c_is_control_c_exit_on_console": dict(
        program="massiv", stdout="console", input=b"\x03", wait_for=b":>", raw=False,
        status=0x3A, builds=["win32"], expect=[NoReport()]),
    "dialogue_normal_end_is_0": dict(
        program="massiv", stdout="pipe", input=b"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n\n", status=0,
        expect=[NoReport()]),
    "dialogue_normal_end_is_0_on_console": dict(
        program="massiv", stdout="console", input=b"1\r2\r3\r4\r5\r6\r7\r8\r9\r10\r\r",
        wait_for=b":>", status=0, builds=["win32"], expect=[NoReport()]),
}


# ---- Running a program -----------------------------------------------------

# Escape sequences and NUL padding: cursor moves, colours and start-up
# queries of the console on a terminal, not text.
ESCAPE = re.compile(rb"\x1b\[[0-9;?<=>]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b[=>78]|\x00")


# The console's size: wider than any line a report can hold (a backtrace line
# is at most 255 characters), so that no line wraps onto the next row however
# long the source paths in it are.
CONSOLE_ROWS, CONSOLE_COLUMNS = 25, 256


def run_on_console(command, data, wait_for, timeout, raw=True):
    """Runs command on a fresh pseudo-terminal of the console's size and types
    data into it, once wait_for has appeared in the output (a console under
    wine drops what is typed before the program reads). raw=False leaves the terminal's own
    modes, so that its Ctrl+C is the interrupt signal."""
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", CONSOLE_ROWS, CONSOLE_COLUMNS, 0, 0))
        # Raw from the start: what is typed reaches the program unchanged
        # (a carriage return stays the Enter key), whenever it is typed.
        if raw:
            tty.setraw(0)
        # A terminal with cursor addressing, whatever the caller's is.
        os.environ["TERM"] = "xterm-256color"
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    out = b""
    pending = data
    deadline = time.monotonic() + timeout
    while True:
        if pending and (wait_for is None or wait_for in ESCAPE.sub(b"", out)):
            os.write(master, pending)
            pending = None
        left = deadline - time.monotonic()
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            raise TimeoutError("no end within %d s; output so far: %r" % (timeout, out))
        ready, _, _ = select.select([master], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal is gone: every writer has ended
            break
        if not chunk:
            break
        out += chunk
    _, status = os.waitpid(pid, 0)
    os.close(master)
    # Line ends come as CR LF, CR CR LF or LF alone.
    text = ESCAPE.sub(b"", out).replace(b"\r", b"")
    return text, os.waitstatus_to_exitcode(status)


def run_redirected(command, data, stdout, timeout):
    with tempfile.TemporaryFile() as out:
        target = out if stdout == "file" else subprocess.PIPE
        proc = subprocess.run(command, input=data or b"", stdout=target,
                              stderr=subprocess.DEVNULL, timeout=timeout)
        if stdout == "file":
            out.seek(0)
            text = out.read()
        else:
            text = proc.stdout
    return text.replace(b"\r\n", b"\n"), proc.returncode


def output_lines(text):
    lines = text.decode("utf-8", "replace").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


# ---- Symbols ---------------------------------------------------------------

class Symbols:
    def __init__(self, exe, nm, objdump, underscore):
        self.exe, self.objdump = exe, objdump
        listing = subprocess.run([nm, "-n", "-C", "--defined-only", exe], check=True,
                                 capture_output=True, text=True).stdout
        self.text = []  # (address, name), ascending
        for line in listing.splitlines():
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[1] in "Tt":
                name = parts[2]
                if underscore and name.startswith("_"):
                    name = name[1:]
                self.text.append((int(parts[0], 16), name))

    def routine_at(self, address):
        """The routine whose code holds address, and its start."""
        found = None
        for start, name in self.text:
            if start > address:
                break
            found = (start, name)
        return found

    def after_call(self, address, start):
        """Whether the instruction ending just before address is a call."""
        listing = subprocess.run(
            [self.objdump, "-d", "--insn-width=16", "--start-address=%#x" % start,
             "--stop-address=%#x" % address, self.exe],
            check=True, capture_output=True, text=True).stdout
        last = None
        for line in listing.splitlines():
            m = re.match(r"^\s*([0-9a-f]+):\t([0-9a-f ]+)\t(.*)$", line)
            if m:
                last = (int(m.group(1), 16), len(m.group(2).split()), m.group(3))
        return last is not None and last[0] + last[1] == address and last[2].startswith("call")

    def check_address(self, address, routine, at_start=False):
        """None when address lies in routine right after a call (or is its
        start), else why not."""
        if routine is LIBRARY:
            if address <= 0xFFFFFFFF or self.routine_at(address) != self.text[-1]:
                return "$%08X is not library code above 4 GiB" % address
            return None
        found = self.routine_at(address)
        name = found[1] if found else "nothing"
        bare = name.split("(")[0]
        if routine is not None and bare != routine:
            return "$%08X lies in %s, not in %s" % (address, name, routine)
        if at_start:
            return None if found[0] == address else "$%08X is not the start of %s" % (address, name)
        if not found or not self.after_call(address, found[0]):
            return "$%08X in %s is not directly after a call" % (address, name)
        return None


# ---- Comparing -------------------------------------------------------------

# A backtrace line: the address, then (from the backtrace service) the
# routine and source position.
# An address is 8 digits, or as many more as it needs (never cut).
CALLER = re.compile(r"^  \$([0-9A-F]{8,16})(  .*)?$")


def address_text_problem(text):
    """None when an address is written as the report writes one."""
    value = int(text, 16)
    return None if text == "%08X" % value else "$%s is not written as $%08X" % (text, value)


def compare(lines, expect, symbols):
    """Returns a list of what differs."""
    problems = []
    at = 0
    last_header_address = None

    def line():
        return lines[at] if at < len(lines) else None

    for item in expect:
        current = line()
        if isinstance(item, Header):
            prefix = ".*?" if item.prefix is None else re.escape(item.prefix)
            m = re.fullmatch(prefix + r"Runtime error (\d+) at \$([0-9A-F]{8,16})", current or "")
            if not m or int(m.group(1)) != item.code:
                problems.append("line %d: %r, expected the header of error %d" % (at + 1, current, item.code))
                break
            why = address_text_problem(m.group(2))
            if why:
                problems.append("line %d: %s" % (at + 1, why))
            last_header_address = int(m.group(2), 16)
            why = symbols.check_address(last_header_address, item.routine, item.at_start)
            if why:
                problems.append("line %d: error address %s" % (at + 1, why))
            at += 1
        elif isinstance(item, AddressLine):
            m = CALLER.match(current or "")
            if not m or int(m.group(1), 16) != last_header_address:
                problems.append("line %d: %r, expected the line for $%08X" % (at + 1, current, last_header_address))
                break
            why = address_text_problem(m.group(1))
            if why:
                problems.append("line %d: %s" % (at + 1, why))
            at += 1
        elif isinstance(item, Callers):
            for _ in range(item.count):
                m = CALLER.match(line() or "")
                if not m:
                    problems.append("line %d: %r, expected a caller line in %s" % (at + 1, line(), item.routine))
                    return problems
                why = address_text_problem(m.group(1)) or symbols.check_address(int(m.group(1), 16), item.routine)
                if why:
                    problems.append("line %d: caller %s" % (at + 1, why))
                at += 1
        elif isinstance(item, NoReport):
            for l in lines[at:]:
                if "Runtime error " in l:
                    problems.append("a report where none was expected: %r" % l)
            at = len(lines)
        elif isinstance(item, SkipToHeader):
            while at < len(lines) and "Runtime error " not in lines[at]:
                at += 1
        elif isinstance(item, MaybeCaller):
            m = CALLER.match(line() or "")
            if m and symbols.check_address(int(m.group(1), 16), item.routine) is None:
                at += 1
        elif isinstance(item, AnyCallers):
            while CALLER.match(line() or ""):
                at += 1
        elif isinstance(item, re.Pattern):
            if not item.fullmatch(current or ""):
                problems.append("line %d: %r, expected %s" % (at + 1, current, item.pattern))
                break
            at += 1
        else:
            if current != item:
                problems.append("line %d: %r, expected %r" % (at + 1, current, item))
                break
            at += 1
    if not problems and at < len(lines):
        problems.append("more output than expected from line %d: %r" % (at + 1, lines[at:at + 5]))
    return problems


def extra_checks(name, lines):
    """What a table line cannot say."""
    problems = []
    if name.startswith("stack_overflow"):
        # The failing check had at most 16400 bytes left, the one before it
        # more: one frame of DESCEND (some tens of bytes, more with sanitizers).
        left = int(re.search(r"left at the failing check: (\d+)", "\n".join(lines)).group(1))
        if not 16400 - 1024 < left <= 16400:
            problems.append("the failing check had %d bytes left" % left)
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--case")
    parser.add_argument("--build", choices=["native", "win32"])
    parser.add_argument("--programs", help="folder of the test programs")
    parser.add_argument("--massiv", help="the dialogue program")
    parser.add_argument("--nm")
    parser.add_argument("--objdump")
    parser.add_argument("--wine-run")
    args = parser.parse_args()

    if args.list:
        print(";".join(name for name, case in CASES.items()
                       if args.build in case.get("builds", ["native", "win32"])))
        return 0

    case = CASES[args.case]
    win32 = args.build == "win32"
    suffix = ".exe" if win32 else ""
    exe = args.massiv if case["program"] == "massiv" else os.path.join(args.programs, case["program"] + suffix)
    command = [args.wine_run, exe] if win32 else [exe]
    timeout = 120

    if case["stdout"] == "console":
        text, status = run_on_console(command, case.get("input"), case.get("wait_for"), timeout,
                                      case.get("raw", True))
    else:
        text, status = run_redirected(command, case.get("input"), case["stdout"], timeout)
    lines = output_lines(text)

    expect = case["expect"]
    symbols = Symbols(exe, args.nm, args.objdump, underscore=win32)
    problems = compare(lines, expect, symbols)
    if not problems and expect:
        problems += extra_checks(args.case, lines)
    if status != case["status"]:
        problems.append("exit status %d, expected %d" % (status, case["status"]))

    if problems:
        print("output:")
        for l in lines:
            print("  | " + l)
        for p in problems:
            print("FAIL: " + p)
        return 1
    print("ok: %d lines, status %d" % (len(lines), status))
    return 0


if __name__ == "__main__":
    sys.exit(main())
