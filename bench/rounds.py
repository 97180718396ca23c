"""One round of a benchmark: its measurements in turn, each result kept by
its name, and a failed measurement recorded as empty rather than ending the
run."""

import subprocess
import sys
import time


def run_round(n, steps):
    """steps: (name, function) pairs; returns {name: [result, ...]}."""
    results = {}
    for key, step in steps:
        started = time.monotonic()
        try:
            result = step()
        except (AssertionError, OSError, subprocess.SubprocessError) as failure:
            print(f"round {n + 1} {key}: {failure}", file=sys.stderr)
            result = {}
        results.setdefault(key, []).append(result)
        print(f"round {n + 1} {key}: {result} ({time.monotonic() - started:.0f} s)",
              file=sys.stderr, flush=True)
    return results
