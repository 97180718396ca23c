"""A private X server for a test or a benchmark: Xvfb on the first free
display number, which it reports itself (-displayfd)."""

import os
import subprocess


def start_xvfb(width, height):
    """Starts Xvfb with one screen of width x height at 24 bits; returns the
    process and its display name (":N")."""
    read, write = os.pipe()
    # -noreset: when its last client leaves, Xvfb would reset and write its
    # display number to the pipe again, which is closed by then, and exit.
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0", f"{width}x{height}x24",
         "-nolisten", "tcp"],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        number = pipe.readline().strip()
    if not number:
        process.kill()
        process.wait()
        raise AssertionError("Xvfb did not report a display number")
    return process, ":" + number
