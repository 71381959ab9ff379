#!/usr/bin/env python3
"""System calls from the start to the first prompt: massiv and a dynamically
linked C program that prints the prompt and reads a line (bench/prompt_reader),
each under strace in a pseudo-terminal that answers the start-up queries,
with LANG=C.UTF-8; the
calls up to the write of the first prompt, the median of 3 runs each, and the
kinds massiv makes most of.
    bench/startup_calls.py NATIVE_BUILD_DIR"""
import collections, os, pty, select, signal, statistics, sys, tempfile, time

PROMPT = b"Vvedi 1 element :>"


def run(argv):
    with tempfile.NamedTemporaryFile(suffix=".strace") as trace:
        pid, fd = pty.fork()
        if pid == 0:
            # A UTF-8 locale that every Debian system has, whatever the
            # caller's (Python itself may have set LC_CTYPE).
            for name in ("LC_ALL", "LC_CTYPE"):
                os.environ.pop(name, None)
            os.environ.update(TERM="xterm-256color", LANG="C.UTF-8")
            # Python ignores SIGXFSZ; a program started from a shell finds
            # it at its default.
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            os.execvp("strace", ["strace", "-f", "-o", trace.name] + argv)
        seen = b""
        end = time.monotonic() + 10
        while PROMPT not in seen and (left := end - time.monotonic()) > 0:
            if not select.select([fd], [], [], left)[0]:
                break
            try:
                data = os.read(fd, 65536)
            except OSError:
                break
            seen += data
            # The terminal's answers to the start-up queries.
            if b"\x1b[?u" in data:
                os.write(fd, b"\x1b[?0u")
            if b"\x1b[6n" in data:
                os.write(fd, b"\x1b[1;1R")
            if b"\x1b[c" in data:
                os.write(fd, b"\x1b[?62c")
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        os.close(fd)
        lines = open(trace.name).read().splitlines()
    calls = []
    for line in lines:
        call = line.split(None, 1)[1] if line[:1].isdigit() else line
        if call.startswith(("---", "+++", "<...")):
            continue
        calls.append(call)
        if call.startswith("write(") and "Vvedi 1" in call:
            return calls
    sys.exit(f"{argv[0]}: no write of the first prompt in the trace")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/native"
    ours = [run([os.path.join(build, "massiv")]) for _ in range(3)]
    theirs = [run([os.path.join(build, "bench", "prompt_reader")]) for _ in range(3)]
    m = statistics.median(len(c) for c in ours)
    r = statistics.median(len(c) for c in theirs)
    kinds = collections.Counter(c.split("(", 1)[0] for c in ours[0])
    print(f"system calls to the first prompt: massiv {m:.0f}, prompt_reader {r:.0f}, "
          f"ratio {m / r:.2f}")
    print("massiv's most frequent: " + ", ".join(f"{k} {n}" for k, n in kinds.most_common(6)))


main()
