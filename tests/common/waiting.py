"""Waiting on what a program has done, with a deadline that only a program
that never does it reaches: the condition is asked once more at the end, so
a late look on a busy machine still counts."""

import time


def wait_for(predicate, timeout, what, poll=0.05):
    """predicate()'s first true result, asked every poll seconds; an
    AssertionError naming what after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(poll)
