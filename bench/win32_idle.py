#!/usr/bin/env python3
"""Processor time of massiv.exe under wine waiting 10 s at its first prompt:
the program and wine's console, against the same wait of the native
massiv and of a Windows program blocked in one read of the console input
(win32_blocked_read.cpp, built here), measured side by side in the same run
from the scheduler's own account (nanoseconds of every thread). Prints the
figures and the difference to the native wait, the median of three runs
each, and what wine's server spent meanwhile (it also serves the prefix's
own background programs, so it is shown apart, against the reference's).

    bench/win32_idle.py [NATIVE_BUILD_DIR]

Needs build/win32/massiv.exe (make win32) and the project's wine prefix.
"""

import fcntl
import os
import pty
import select
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time

import win32_programs

ROOT = win32_programs.ROOT
WAIT_SECONDS = 10
RUNS = int(os.environ.get("RUNS", "3"))
PROMPT = b"element :>"


def thread_ns(pids):
    """Nanoseconds each thread of the processes has run, by thread."""
    times = {}
    for pid in pids:
        try:
            tids = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in tids:
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                    times[tid] = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    return times


def session_processes(sid):
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                if os.getsid(int(name)) == sid:
                    found.append(int(name))
            except OSError:
                pass
    return found


def wineserver_of(prefix):
    """The wine server serving the prefix, if one runs."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % name) as f:
                if not f.read().startswith("wineserver"):
                    continue
            with open("/proc/%s/environ" % name, "rb") as f:
                if ("WINEPREFIX=%s" % prefix).encode() in f.read().split(b"\0"):
                    return int(name)
        except OSError:
            pass
    return None


def idle_cpu_ms(command, prefix=None):
    """Starts command on an 80x25 pseudo-terminal, waits for the prompt and
    a while more, and returns the processor time of its session and of the
    prefix's wine server over the next WAIT_SECONDS, in ms."""
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execvp(command[0], command)
    out = b""
    deadline = time.monotonic() + 60
    try:
        while PROMPT not in out:
            if time.monotonic() > deadline:
                raise RuntimeError("no prompt from %s" % command)
            ready, _, _ = select.select([master], [], [], 0.5)
            if ready:
                out += os.read(master, 4096)
        settle = time.monotonic() + 3
        while time.monotonic() < settle:  # keep the terminal drained
            if select.select([master], [], [], 0.1)[0]:
                os.read(master, 4096)
        pids = session_processes(pid)
        server = [wineserver_of(prefix)] if prefix else []
        if server == [None]:
            server = []
        before, server_before = thread_ns(pids), thread_ns(server)
        end = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < end:
            if select.select([master], [], [], 0.5)[0]:
                os.read(master, 4096)
        # A thread that started meanwhile counts from 0; one that ended is
        # left out (start-up threads, a few microseconds at most).
        after, server_after = thread_ns(pids), thread_ns(server)
        spent = lambda a, b: sum(ns - b.get(tid, 0) for tid, ns in a.items()) / 1e6
        return spent(after, before), spent(server_after, server_before)
    finally:
        for p in session_processes(pid):
            try:
                os.kill(p, signal.SIGKILL)
            except OSError:
                pass
        os.waitpid(pid, 0)
        os.close(master)


def main():
    native_build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/native")
    native = os.path.join(native_build, "massiv")
    exe = win32_programs.massiv_exe()
    if exe is None:
        return 1
    blocked = win32_programs.build_reference("win32_blocked_read.cpp", "i686-w64-mingw32-g++-posix")
    prefix = win32_programs.wine_prefix()
    wine_run = os.path.join(ROOT, "scripts/wine-run")
    win32, server, reference, blocked_ms, blocked_server = [], [], [], [], []
    try:
        for _ in range(RUNS):
            program, wineserver = idle_cpu_ms([wine_run, exe], prefix)
            win32.append(program)
            server.append(wineserver)
            program, wineserver = idle_cpu_ms([wine_run, blocked], prefix)
            blocked_ms.append(program)
            blocked_server.append(wineserver)
            reference.append(idle_cpu_ms([native])[0])
    finally:
        env = dict(os.environ, WINEPREFIX=prefix)
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    w, r = statistics.median(win32), statistics.median(reference)
    print("win32 under wine, %d s at a prompt (program and console): %.1f ms" % (WAIT_SECONDS, w))
    print("a Windows program blocked in a read, the same wait: %.1f ms" % statistics.median(blocked_ms))
    print("native, the same wait: %.1f ms" % r)
    print("difference to native: %.1f ms (goal: at most 20 ms)" % (w - r))
    print("wine's server meanwhile: %.1f ms; with the blocked reader: %.1f ms"
          % (statistics.median(server), statistics.median(blocked_server)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
