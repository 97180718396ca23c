"""What /proc tells of a running process: its CPU time and peak memory."""

import os
import re


def read(path, mode="rb"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return None


def cpu_seconds(pid):
    """utime + stime of a process (all its threads), in seconds."""
    stat = read(f"/proc/{pid}/stat")
    if stat is None:
        return None
    fields = stat[stat.rindex(b")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_rss_kib(pid):
    status = read(f"/proc/{pid}/status")
    if status is None:
        return None
    m = re.search(rb"^VmHWM:\s+(\d+) kB", status, re.M)
    return int(m.group(1)) if m else None
