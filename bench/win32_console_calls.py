#!/usr/bin/env python3
"""The example dialogue of massiv.exe under wine against the same dialogue
written by a plain C program through its standard streams
(win32_plain_dialogue.c, built here): the console calls each program makes
(counted from wine's relay trace, one run each) and the bytes wine's console
sends to the terminal (an 80x25 pseudo-terminal, median of three runs each,
interleaved). The ten numbers are typed one line at a time, each once the
program waits for input; a last key ends massiv's dialogue and the C
program's final wait.

    bench/win32_console_calls.py [NATIVE_BUILD_DIR]

Needs build/win32/massiv.exe (make win32) and the project's wine prefix.
"""

import collections
import fcntl
import os
import pty
import re
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

import win32_programs

ROOT = win32_programs.ROOT
RUNS = int(os.environ.get("RUNS", "3"))
NUMBERS = ["5", "-3", "12", "0", "7", "100", "-32768", "32767", "8", "1"]
# The calls that reach the console: every console function and the file
# functions that the C library uses on a console handle.
CONSOLE_CALL = re.compile(rb"^([0-9a-f]+):[0-9a-f]+:Call KERNEL32\.(\w*Console\w*|WriteFile|ReadFile)\(",
                          re.M)


def dialogue(command, env, stderr_path=None):
    """Runs command on an 80x25 pseudo-terminal, types the dialogue and a last
    key, and returns the bytes the terminal received and the exit status."""
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        if stderr_path:
            fd = os.open(stderr_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
            os.dup2(fd, 2)
        os.execvpe(command[0], command, env)
    out = bytearray()

    def waiting():
        # The program waits for input once wine's console has put the
        # terminal into raw mode and nothing more comes for a while.
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.4)
            if ready:
                out.extend(os.read(master, 65536))
            elif not termios.tcgetattr(master)[3] & termios.ICANON:
                return
        raise RuntimeError("%s never waited for input" % command)

    try:
        for number in NUMBERS:
            waiting()
            os.write(master, number.encode() + b"\r")
        waiting()
        os.write(master, b"x")
        while True:
            ready, _, _ = select.select([master], [], [], 10)
            if not ready:
                break
            data = os.read(master, 65536)
            if not data:
                break
            out.extend(data)
    except OSError:
        pass  # the terminal closed: the program has ended
    _, status = os.waitpid(pid, 0)
    os.close(master)
    return bytes(out), os.waitstatus_to_exitcode(status)


def console_calls(command, env):
    """The console calls of the program's own process, by function."""
    with tempfile.NamedTemporaryFile(suffix=".relay") as log:
        relay_env = dict(env, WINEDEBUG="+pid,+relay")
        dialogue(command, relay_env, log.name)
        trace = open(log.name, "rb").read()
    calls = CONSOLE_CALL.findall(trace)
    # The program is the first process in the trace; wine's console and its
    # helpers start after it.
    first = re.match(rb"([0-9a-f]+):", trace)
    program = first.group(1) if first else b""
    return collections.Counter(name.decode() for pid, name in calls if pid == program)


def main():
    exe = win32_programs.massiv_exe()
    if exe is None:
        return 1
    plain = win32_programs.build_reference("win32_plain_dialogue.c", "i686-w64-mingw32-gcc")
    prefix = win32_programs.wine_prefix()
    subprocess.run([os.path.join(ROOT, "scripts/wine-server")],
                   env=dict(os.environ, WINEPREFIX=prefix), check=True)
    # The environment of scripts/wine-run, wine started directly so that
    # the relay trace can be asked for.
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree=;mshtml=")
    programs = [("massiv.exe", ["wine", exe]), ("plain C program", ["wine", plain])]
    sizes = {name: [] for name, _ in programs}
    try:
        for _ in range(RUNS):
            for name, command in programs:
                out, status = dialogue(command, env)
                if status != 0:
                    print("%s ended with status %d" % (name, status))
                    return 1
                sizes[name].append(len(out))
        calls = {name: console_calls(command, env) for name, command in programs}
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    for name, _ in programs:
        counted = calls[name]
        print("%s: %d console calls, %d bytes from wine's console (median of %d)"
              % (name, sum(counted.values()), statistics.median(sizes[name]), RUNS))
        for function, n in sorted(counted.items(), key=lambda item: -item[1]):
            print("  %5d %s" % (n, function))
    mine, reference = (statistics.median(sizes[name]) for name, _ in programs)
    print("bytes: %.2f x the plain C program's" % (mine / reference))
    return 0


if __name__ == "__main__":
    sys.exit(main())
