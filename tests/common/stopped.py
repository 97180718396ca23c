"""A program stopped with SIGSTOP while a test looks at what it left on the
screen and in its trace.

kill() returns before the signal has reached a thread running on another
core, and that thread may meanwhile write another line or paint once more:
a look taken then can find on the screen what the trace does not yet say.
So a stop here waits until every thread of the process is stopped."""

import os
import signal
import time


def all_stopped(pid):
    """Whether every thread of pid is stopped (or gone)."""
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return True
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                stat = f.read()
        except FileNotFoundError:
            continue
        state = stat[stat.rindex(")") + 2]  # after the command name, which may hold spaces
        if state not in "tTZX":
            return False
    return True


def stop(pid, timeout=10):
    os.kill(pid, signal.SIGSTOP)
    deadline = time.monotonic() + timeout
    while not all_stopped(pid):
        if time.monotonic() > deadline:
            raise AssertionError(f"process {pid} did not stop within {timeout} s")
        time.sleep(0.001)


def let_run(pid, seconds=0.003):
    """Continues the stopped pid for a moment, and stops it again."""
    os.kill(pid, signal.SIGCONT)
    time.sleep(seconds)
    stop(pid)


class Frozen:
    """pid stopped while inside, continued on leaving."""

    def __init__(self, pid):
        self.pid = pid

    def __enter__(self):
        stop(self.pid)
        return self

    def __exit__(self, *exc):
        os.kill(self.pid, signal.SIGCONT)
