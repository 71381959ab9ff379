#!/usr/bin/env python3
"""System calls a typed key costs: the example dialogue's 34 keys typed one at
a time, 30 ms apart, into massiv and into the same prompts read by bash's
readline (read -e), each under strace; the calls from the first prompt on,
divided by the keys, medians of 3 runs each.
    bench/typed_keys.py NATIVE_BUILD_DIR"""
import os, pty, select, statistics, subprocess, sys, tempfile, time

KEYS = "5\r-3\r12\r0\r7\r100\r-32768\r32767\r8\r1\r\r"
READLINE = ('for i in 1 2 3 4 5 6 7 8 9 10; do read -e -p "Vvedi $i element :>" x; done; '
            'read -e x')


def run(argv):
    with tempfile.NamedTemporaryFile(suffix=".strace") as trace:
        pid, fd = pty.fork()
        if pid == 0:
            os.environ["TERM"] = "xterm"
            os.execvp("strace", ["strace", "-o", trace.name] + argv)

        def pump(seconds):
            end = time.monotonic() + seconds
            while (left := end - time.monotonic()) > 0:
                if not select.select([fd], [], [], left)[0]:
                    return
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return
                # The terminal's answers to the start-up queries.
                if b"\x1b[6n" in data:
                    os.write(fd, b"\x1b[1;1R")
                if b"\x1b[c" in data:
                    os.write(fd, b"\x1b[?62c")

        pump(0.5)
        for key in KEYS:
            os.write(fd, key.encode())
            pump(0.03)
        pump(0.5)
        os.waitpid(pid, 0)
        os.close(fd)
        lines = open(trace.name).read().splitlines()
    first = next(i for i, l in enumerate(lines) if "Vvedi 1" in l)
    return sum(1 for l in lines[first + 1:] if not l.startswith(("---", "+++"))) / len(KEYS)


def main():
    massiv = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "build/native", "massiv")
    ours = [run([massiv]) for _ in range(3)]
    theirs = [run(["bash", "--norc", "--noprofile", "-c", READLINE]) for _ in range(3)]
    m, r = statistics.median(ours), statistics.median(theirs)
    print(f"system calls a typed key: massiv {m:.1f}, readline {r:.1f}, ratio {m / r:.2f}")


main()
