#!/usr/bin/python3
"""Where the Linux edition's resident memory goes, next to the memory floor
(bench/reference_linux): each program runs in the footprint benchmark's
setting (a private Xvfb, session bus and StatusNotifierItem host; D: holds a
disc), its /proc/PID/smaps is read every SAMPLE s for SPAN s from its start
(the splash included), and the reading with the most resident memory is
kept. Its mappings are grouped by what they map (a library, the heap, thread
stacks, other anonymous memory, font and cache files) and both programs'
groups are printed side by side, largest difference first.

    /usr/bin/python3 bench/memory_map.py [--span S] [--dorvo PATH] [--f12]

--f12 holds F12 after the splash, so that the notification's memory is in
the reading too. --reference build/linux/bench/dorvo_reference_splash puts
the program beside the floor with a splash-like window that draws a line of
text, which shows what any Qt program that draws text pays.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e_linux"))
from desktop_session import DesktopSession, program_path  # noqa: E402

HEADER = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \d+\s*(.*)$")


def group_of(name, start, stacks):
    if not name:
        return "[thread stacks]" if start in stacks else "[anonymous]"
    if name.startswith("["):
        return name
    base = os.path.basename(name)
    if name.startswith("/memfd:") or "(deleted)" in name:
        return "[shared memory files]"
    if "fontconfig" in name or name.endswith(".cache-8") or name.endswith(".cache-9"):
        return "fontconfig caches"
    if name.endswith((".ttf", ".otf", ".pfb", ".ttc")):
        return "font files"
    return re.sub(r"\.so[.\d]*$", ".so", base)


def thread_stacks(pid):
    """Start addresses of the mappings that hold a thread's stack pointer."""
    starts = set()
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return starts
    spans = []
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            a, b = line.split()[0].split("-")
            spans.append((int(a, 16), int(b, 16)))
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            sp = int(fields[26])  # kstkesp
        except (OSError, ValueError, IndexError):
            continue
        for a, b in spans:
            if a <= sp < b:
                starts.add(a)
    return starts


def reading(pid):
    """{group: resident KiB} of the process now, or None once it is gone."""
    groups = {}
    try:
        stacks = thread_stacks(pid)
        with open(f"/proc/{pid}/smaps") as f:
            current = None
            for line in f:
                m = HEADER.match(line)
                if m:
                    current = group_of(m.group(4).strip(), int(m.group(1), 16), stacks)
                elif line.startswith("Rss:") and current is not None:
                    groups[current] = groups.get(current, 0) + int(line.split()[1])
    except OSError:
        return None
    return groups


def peak_reading(s, span, sample, f12):
    best, best_total = {}, -1
    deadline = time.monotonic() + span
    held = False
    while time.monotonic() < deadline:
        if f12 and not held and time.monotonic() > deadline - span / 2:
            s.xdotool("keydown", "F12")
            held = True
        now = reading(s.process.pid)
        if now is None:
            break
        total = sum(now.values())
        if total > best_total:
            best, best_total = now, total
        time.sleep(sample)
    if held:
        s.xdotool("keyup", "F12")
    with open(f"/proc/{s.process.pid}/status") as f:
        hwm = int(re.search(r"^VmHWM:\s+(\d+)", f.read(), re.M).group(1))
    return best, hwm


def measure(program, args, label):
    workdir = tempfile.mkdtemp(prefix=f"dorvo-memory-{label}-")
    try:
        s = DesktopSession(workdir, "sni", {"d": "MY MUSIC", "e": None}, program=program,
                           traced=False)
        with s.start():
            return peak_reading(s, args.span, args.sample, args.f12 and label == "dorvo")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--span", type=float, default=8.0)
    p.add_argument("--sample", type=float, default=0.1)
    p.add_argument("--dorvo", default=program_path())
    p.add_argument("--reference",
                   default=os.path.join(ROOT, "build", "linux", "bench", "dorvo_reference_linux"))
    p.add_argument("--f12", action="store_true", help="show the notification too")
    p.add_argument("--min", type=int, default=40, help="hide groups below this many KiB")
    args = p.parse_args()
    ours, our_hwm = measure(args.dorvo, args, "dorvo")
    theirs, their_hwm = measure(args.reference, args, "reference")
    names = sorted(set(ours) | set(theirs),
                   key=lambda n: -(ours.get(n, 0) - theirs.get(n, 0)))
    other = os.path.basename(args.reference).replace("dorvo_reference_", "")[:8]
    print(f"{'resident KiB at the peak reading':40} {'dorvo':>8} {other:>8} {'diff':>8}")
    hidden = [0, 0]
    for name in names:
        a, b = ours.get(name, 0), theirs.get(name, 0)
        if max(a, b) < args.min and abs(a - b) < args.min:
            hidden[0] += a
            hidden[1] += b
            continue
        print(f"{name[:40]:40} {a:8} {b:8} {a - b:+8}")
    print(f"{'(smaller groups)':40} {hidden[0]:8} {hidden[1]:8} {hidden[0] - hidden[1]:+8}")
    ta, tb = sum(ours.values()), sum(theirs.values())
    print(f"{'total':40} {ta:8} {tb:8} {ta - tb:+8}")
    print(f"{'VmHWM (peak) at the end':40} {our_hwm:8} {their_hwm:8} {our_hwm - their_hwm:+8}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
