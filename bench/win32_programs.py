"""What the win32 benchmarks share: the program under wine, a reference
program built here with the cross compiler, and the project's wine prefix."""

import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def massiv_exe():
    """build/win32/massiv.exe, or None (and why) where it is not built."""
    exe = os.path.join(ROOT, "build/win32/massiv.exe")
    if not os.path.exists(exe):
        print("build/win32/massiv.exe is not built (make win32)")
        return None
    return exe


def build_reference(source, compiler):
    """The reference program of bench/SOURCE, built into build/bench/."""
    name = os.path.splitext(source)[0] + ".exe"
    program = os.path.join(ROOT, "build/bench", name)
    os.makedirs(os.path.dirname(program), exist_ok=True)
    subprocess.run([compiler, "-O2", "-static", os.path.join(ROOT, "bench", source), "-o", program],
                   check=True)
    return program


def wine_prefix():
    """The project's wine prefix, made where it is missing."""
    prefix = os.environ.get("WINEPREFIX", os.path.join(ROOT, "build/wine"))
    subprocess.run([os.path.join(ROOT, "scripts/wine-prefix")], check=True)
    return prefix
