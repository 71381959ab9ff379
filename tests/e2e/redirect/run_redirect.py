#!/usr/bin/env python3
"""The dialogue with its standard input and output redirected: one table of
inputs, each run against files and pipes (and outputs that fail), on the
build given. Both builds check against the same table, so the same inputs
give the same statuses and the same transcript on both; the line ends are
checked per build (LF on native, CR LF on win32). The one intended
difference is marked in the table: win32's code-page conversion reads a
fullwidth digit as the digit.

  run_redirect.py --build native --massiv build/native/massiv
  run_redirect.py --build win32 --massiv build/win32/massiv.exe --wine-run scripts/wine-run [--prefix DIR]

On win32 the runs use the project's wine prefix, whose server the suite ends
after its last test, or, with --prefix, a prefix of their own (made on the
first run), whose server is ended at the end, so that no wine process
outlives the test.
"""

import argparse
import os
import subprocess
import sys

ANSWERS = ["5", "-3", "12", "0", "7", "100", "-32768", "32767", "8", "1"]
LISTING = "5 -3 12 0 7 100 -32768 32767 8 1 "
REVERSED = "1 8 32767 -32768 100 7 0 12 -3 5 "


def prompt(k):
    return "Vvedi %d element :>" % k


def lines_of(answers, end="\n"):
    return "".join(a + end for a in answers).encode()


def dialogue(shown, listing=LISTING, reversed_=REVERSED):
    """The transcript of a whole dialogue: each prompt with the line read."""
    lines = [prompt(k + 1) + s for k, s in enumerate(shown)]
    return lines + ["Ishodniy massiv:", listing, "Konechiy massiv:", reversed_]


class Report:
    """A run-time error report whose first line starts with `header`."""

    def __init__(self, header):
        self.header = header


def error(code, before=""):
    return Report(before + "Runtime error %d at $" % code)


FULLWIDTH_FIVE = "\uff15"

# name: (input bytes, {build or "both": (status, expected lines)})
INPUTS = {
    "answers": (lines_of(ANSWERS) + b"x", {"both": (0, dialogue(ANSWERS))}),
    "answers_crlf": (lines_of(ANSWERS, "\r\n") + b"x", {"both": (0, dialogue(ANSWERS))}),
    # A file saved with a byte order mark, as editors on Windows write it.
    "answers_after_byte_order_mark": (b"\xef\xbb\xbf" + lines_of(ANSWERS, "\r\n") + b"x",
                                      {"both": (0, dialogue(ANSWERS))}),
    "abc": (b"abc\n", {"both": (106, [prompt(1) + "abc", error(106)])}),
    "too_large": (b"32768\n", {"both": (201, [prompt(1) + "32768", error(201)])}),
    # Read whole, not cut into another value: a run longer than a token is
    # refused, blanks before a number are skipped however many there are.
    "300_zeros_then_5": (b"0" * 300 + b"5\n", {"both": (106, [prompt(1) + "0" * 300 + "5", error(106)])}),
    "254_blanks_then_5": (b" " * 254 + lines_of(ANSWERS) + b"x",
                          {"both": (0, dialogue([" " * 254 + "5"] + ANSWERS[1:]))}),
    "invalid_utf8": (b"\x80\x815\n", {"both": (106, [prompt(1) + "\ufffd\ufffd5", error(106)])}),
    "fullwidth_digit": ((FULLWIDTH_FIVE + "\n").encode() + lines_of(ANSWERS[1:]) + b"x", {
        "native": (106, [prompt(1) + FULLWIDTH_FIVE, error(106)]),
        "win32": (0, dialogue([FULLWIDTH_FIVE] + ANSWERS[1:])),
    }),
    "ends_early": (b"5\n-3\n", {"both": (100, [prompt(1) + "5", prompt(2) + "-3", error(100, prompt(3))])}),
    "no_final_key": (lines_of(ANSWERS), {"both": (100, dialogue(ANSWERS) + [error(100)])}),
    "empty": (b"", {"both": (100, [error(100, prompt(1))])}),
}

GOOD_OUTPUTS = ["file", "pipe"]
# Outputs whose every write fails: the first prompt is I/O error 101.
FAILING_OUTPUTS = ["full", "closed", "reader_gone"]


def run(command, env, data, output):
    """Runs the program with its standard input a pipe holding data;
    returns (bytes written, exit status)."""
    run_args = dict(input=data, stderr=subprocess.DEVNULL, timeout=120, env=env)
    if output == "pipe":
        proc = subprocess.run(command, stdout=subprocess.PIPE, **run_args)
        return proc.stdout, proc.returncode
    if output == "file":
        with open(os.path.join(env["REDIRECT_WORK"], "out.txt"), "w+b") as f:
            proc = subprocess.run(command, stdout=f, **run_args)
            f.seek(0)
            return f.read(), proc.returncode
    if output == "full":
        with open("/dev/full", "wb") as f:
            return b"", subprocess.run(command, stdout=f, **run_args).returncode
    if output == "closed":
        return b"", subprocess.run(command, stdout=subprocess.DEVNULL,
                                   preexec_fn=lambda: os.close(1), **run_args).returncode
    if output == "reader_gone":
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            return b"", subprocess.run(command, stdout=write_end, **run_args).returncode
        finally:
            os.close(write_end)
    raise ValueError(output)


def check_text(raw, build, expect):
    """Problems with the transcript: its line ends for the build, then its
    lines against the expected ones (a report only by its first line, the
    rest of it being address lines and the empty line that ends it)."""
    problems = []
    if build == "native" and b"\r" in raw:
        problems.append("a carriage return in the output of the native build")
    if build == "win32" and raw.count(b"\n") != raw.count(b"\r\n"):
        problems.append("a line feed without carriage return in the output of the win32 build")
    if b"\x1b" in raw:
        problems.append("an escape sequence in the output")
    text = raw.replace(b"\r\n", b"\n").decode("utf-8", "replace")
    if not text.endswith("\n"):
        problems.append("the output does not end with a line end")
    lines = text.split("\n")[:-1]
    for i, want in enumerate(expect):
        got = lines[i] if i < len(lines) else None
        if isinstance(want, Report):
            if got is None or not got.startswith(want.header):
                problems.append("line %d: %r, expected a report starting %r" % (i + 1, got, want.header))
            elif any(l and not l.startswith("  $") for l in lines[i + 1:]):
                problems.append("the report goes on with other lines than addresses")
            return problems
        if got != want:
            problems.append("line %d: %r, expected %r" % (i + 1, got, want))
            return problems
    if len(lines) > len(expect):
        problems.append("%d lines more than expected: %r" % (len(lines) - len(expect), lines[len(expect):]))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", choices=["native", "win32"], required=True)
    parser.add_argument("--massiv", required=True)
    parser.add_argument("--wine-run")
    parser.add_argument("--prefix", help="a wine prefix of these runs' own")
    parser.add_argument("--work", required=True, help="a folder for the output file")
    args = parser.parse_args()

    os.makedirs(args.work, exist_ok=True)
    env = dict(os.environ, REDIRECT_WORK=args.work, LC_ALL="C.UTF-8")
    command = [args.massiv]
    if args.build == "win32":
        if args.prefix:
            env["WINEPREFIX"] = os.path.abspath(args.prefix)
        root = os.path.dirname(os.path.dirname(os.path.abspath(args.wine_run)))
        subprocess.run([os.path.join(root, "scripts", "wine-prefix")], env=env, check=True)
        command = [args.wine_run, args.massiv]

    failures = 0
    try:
        for name, (data, by_build) in INPUTS.items():
            status, expect = by_build.get(args.build) or by_build["both"]
            for output in GOOD_OUTPUTS:
                raw, got = run(command, env, data, output)
                problems = check_text(raw, args.build, expect)
                if got != status:
                    problems.append("exit status %d, expected %d" % (got, status))
                failures += report(name, output, problems, raw)
        for output in FAILING_OUTPUTS:
            for name in ["answers", "empty"]:
                _, got = run(command, env, INPUTS[name][0], output)
                problems = [] if got == 101 else ["exit status %d, expected 101" % got]
                failures += report(name, output, problems, b"")
    finally:
        if args.build == "win32" and args.prefix:
            subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    return 1 if failures else 0


def report(name, output, problems, raw):
    if not problems:
        print("ok: %s to %s" % (name, output))
        return 0
    print("FAIL: %s to %s" % (name, output))
    for p in problems:
        print("  " + p)
    for l in raw.decode("utf-8", "replace").splitlines():
        print("  | " + l)
    return 1


if __name__ == "__main__":
    sys.exit(main())
