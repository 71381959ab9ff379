#!/usr/bin/env python3
"""massiv.exe under wine loses its terminal while it waits at a prompt: the
pseudo-terminal is closed while the program ignores the hang-up signal (as
under nohup; otherwise that signal ends it). Its key wait must end as for
ended input, run-time error 100, and not wait for ever.

    terminal-gone.py WINE_RUN PROGRAM.exe
"""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time


def main():
    wine_run, program = sys.argv[1], sys.argv[2]
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
        os.execvp(wine_run, [wine_run, program])
    out = b""
    deadline = time.monotonic() + 60
    while b"element :>" not in out and time.monotonic() < deadline:
        if select.select([master], [], [], 0.5)[0]:
            try:
                out += os.read(master, 4096)
            except OSError:
                break
    if b"element :>" not in out:
        print("no prompt; output: %r" % out[-400:])
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        return 1
    os.close(master)

    deadline = time.monotonic() + 30
    ended, status = 0, 0
    while time.monotonic() < deadline:
        ended, status = os.waitpid(pid, os.WNOHANG)
        if ended:
            break
        time.sleep(0.1)
    if not ended:
        print("still running 30 s after its terminal went away")
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        return 1
    code = os.waitstatus_to_exitcode(status)
    if code != 100:
        print("exit status %d, expected 100" % code)
        return 1
    print("ended with status 100 once its terminal was gone")
    return 0


if __name__ == "__main__":
    sys.exit(main())
