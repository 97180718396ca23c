"""The Linux edition's footprint against bench/reference_linux (target
dorvo_reference_linux: a Qt tray icon and a 10 ms timer whose tick does
nothing), each on a private Xvfb with a private session bus and the tests'
StatusNotifierItem host (tests/e2e_linux/sni_host.py), one after the other,
dorvo and reference alternating (who goes first alternates from round to
round). Run through run_bench.py --linux.

  idle CPU      utime+stime of the program's process (all its threads), from
                SETTLE s after the host saw its icon to IDLE s later, with no
                call trace. The X server's and the bus daemon's CPU over the
                same span are shown as notes: work done there on the program's
                behalf (key state queries, say) is not in the program's figure.
  peak memory   VmHWM of the program's process at the end of that span.
  start-up      from the moment before the program is started to the moment
                the host receives its RegisterStatusNotifierItem call, both on
                the monotonic clock, over STARTS start-only sessions of each
                program per round. Loading Qt and the other libraries is
                counted: that is the program's choice. One untimed start of
                each program comes first, so that neither pays for a cold
                page cache.

Both run with the same two drives: a disc image labelled MY MUSIC for D: and
an empty E:.

The exit status is 1 when a ratio misses its target.
"""

import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e_linux"))

from desktop_session import DesktopSession, program_path  # noqa: E402
from proc_stats import cpu_seconds, peak_rss_kib  # noqa: E402
from rounds import run_round  # noqa: E402

DRIVES = {"d": "MY MUSIC", "e": None}
# Peak memory at most this many times the floor's. What a Qt program needs
# to show a window with a line of text in it (the splash) is about 1.18x of
# the floor on its own: see bench/memory_map.py and the README.
PEAK_TARGET = 1.10


def session(program, args, label):
    workdir = os.path.join(args.out, label)
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    return DesktopSession(workdir, "sni", DRIVES, program=program, traced=False)


def measure_idle(program, args, label):
    s = session(program, args, label)
    with s.start():
        time.sleep(args.settle)
        pids = {"program": s.process.pid, "xserver": s.xvfb.pid, "bus": s.bus.pid}
        before = {k: cpu_seconds(p) for k, p in pids.items()}
        time.sleep(args.idle)
        after = {k: cpu_seconds(p) for k, p in pids.items()}
        peak = peak_rss_kib(s.process.pid)
    if before["program"] is None or after["program"] is None:
        raise AssertionError(f"{label}: the program ended during the idle span")
    result = {"idle_cpu_ms": round((after["program"] - before["program"]) * 1000),
              "peak_kib": peak}
    for k in ("xserver", "bus"):
        if before[k] is not None and after[k] is not None:
            result[f"{k}_cpu_ms"] = round((after[k] - before[k]) * 1000)
    return result


def measure_start(program, args, label):
    s = session(program, args, label)
    with s.start():  # returns once the host has the item's registration
        registered = s.sni.seen("registered")[0]
        return {"startup_ms": round((registered["t"] - s.started) * 1000, 1)}


# --- reporting ---------------------------------------------------------------------
def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value):
    if value is None:
        return "n/a"
    return f"{value:.0f}" if isinstance(value, float) and value >= 100 else f"{value:g}"


def series(runs, kind, key, only=None):
    return [result[key] for i, r in enumerate(runs) if only is None or i == only
            for result in r.get(kind, []) if result.get(key) is not None]


def binary_facts(path):
    if not os.path.exists(path):
        return f"{path}: not built"
    dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                             check=False).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
    return (f"{os.path.relpath(path, ROOT)}: {os.path.getsize(path)} bytes;"
            f" needs {' '.join(needed) or 'nothing'}")


def report(runs, args, saved=None):
    saved = saved or {}
    print()
    print(f"Dorvo Linux edition benchmark: {len(runs)} round(s), Qt {qt_version()},"
          f" idle span {args.idle:.0f} s from {args.settle:.0f} s after the icon registered")
    print(f"  dorvo:     {saved.get('dorvo') or identity(args.linux_dorvo)}")
    print(f"  reference: {saved.get('reference') or identity(args.linux_reference)}")
    print()
    print("Per round (dorvo / reference):")
    for i in range(len(runs)):
        def pair(key, kinds=("dorvo_idle", "ref_idle")):
            return " / ".join(fmt(median(series(runs, k, key, i))) for k in kinds)
        print(f"  round {i + 1}: idle CPU {pair('idle_cpu_ms')} ms"
              f" (X server {pair('xserver_cpu_ms')} ms, bus {pair('bus_cpu_ms')} ms),"
              f" peak {pair('peak_kib')} KiB,"
              f" start-up {series(runs, 'dorvo_start', 'startup_ms', i)} /"
              f" {series(runs, 'ref_start', 'startup_ms', i)} ms")
    print()
    header = ("measure (median)", "dorvo", "range", "reference", "range", "ratio", "target",
              "result")
    rows = [header]
    missed = []

    def spread(values):
        return f"{min(values):g}-{max(values):g}" if values else "n/a"

    def compare(name, key, dorvo_kind, ref_kind, limit):
        a, b = series(runs, dorvo_kind, key), series(runs, ref_kind, key)
        ma, mb = median(a), median(b)
        ratio = ma / mb if ma is not None and mb else None
        result = "info" if limit is None else (
            "n/a" if ratio is None else "PASS" if ratio <= limit else "MISS")
        if result == "MISS":
            missed.append(name)
        rows.append((name, fmt(ma), spread(a), fmt(mb), spread(b),
                     f"{ratio:.3f}x" if ratio else "n/a", f"<= {limit}x" if limit else "",
                     result))

    compare(f"idle CPU over {args.idle:.0f} s, ms", "idle_cpu_ms", "dorvo_idle", "ref_idle", 1.25)
    compare("  X server CPU meanwhile, ms", "xserver_cpu_ms", "dorvo_idle", "ref_idle", None)
    compare("  bus daemon CPU meanwhile, ms", "bus_cpu_ms", "dorvo_idle", "ref_idle", None)
    compare("peak resident memory, KiB", "peak_kib", "dorvo_idle", "ref_idle", PEAK_TARGET)
    compare("start-up to tray icon, ms", "startup_ms", "dorvo_start", "ref_start", 1.5)
    widths = [max(len(str(row[i])) for row in rows) for i in range(len(header))]
    for row in rows:
        print("  ".join(str(cell).ljust(w) if i == 0 else str(cell).rjust(w)
                        for i, (cell, w) in enumerate(zip(row, widths))).rstrip())
    print()
    print(binary_facts(args.linux_dorvo))
    print(binary_facts(args.linux_reference))
    return 1 if missed else 0


def identity(path):
    if not os.path.exists(path):
        return f"{path} (missing)"
    built = time.strftime("%Y-%m-%d %H:%M", time.localtime(os.path.getmtime(path)))
    return f"{os.path.relpath(path, ROOT)} ({os.path.getsize(path)} bytes, built {built})"


def qt_version():
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6core6"],
                         capture_output=True, text=True, check=False).stdout
    return out or "unknown"


def build():
    for step in (["cmake", "--preset", "linux"], ["cmake", "--build", "--preset", "linux"]):
        subprocess.run(["flock", "/tmp/dorvo-build.lock", *step], cwd=ROOT, check=True)


def run(args):
    args.linux_dorvo = args.linux_dorvo or program_path()
    args.linux_reference = args.linux_reference or os.path.join(
        ROOT, "build", "linux", "bench", "dorvo_reference_linux")
    if args.from_results:
        with open(args.from_results) as f:
            saved = json.load(f)
        return report(saved["runs"], args, saved)
    if args.build:
        build()
    for path in (args.linux_dorvo, args.linux_reference):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: build with `cmake --preset linux && cmake --build"
                     " --preset linux`, or pass --build")
    os.makedirs(args.out, exist_ok=True)

    for program, label in ((args.linux_dorvo, "warm-dorvo"),
                           (args.linux_reference, "warm-ref")):
        measure_start(program, args, label)  # untimed: fills the page cache

    runs = []
    for n in range(args.rounds):
        dorvo_first = n % 2 == 0

        def pairs(dorvo_step, ref_step):
            return [dorvo_step, ref_step] if dorvo_first else [ref_step, dorvo_step]

        steps = pairs(
            ("dorvo_idle", lambda: measure_idle(args.linux_dorvo, args, f"r{n}-dorvo-idle")),
            ("ref_idle", lambda: measure_idle(args.linux_reference, args, f"r{n}-ref-idle")))
        for k in range(args.starts):
            steps += pairs(
                ("dorvo_start", lambda k=k: measure_start(args.linux_dorvo, args,
                                                          f"r{n}-dorvo-start{k}")),
                ("ref_start", lambda k=k: measure_start(args.linux_reference, args,
                                                        f"r{n}-ref-start{k}")))
        runs.append(run_round(n, steps))
        with open(os.path.join(args.out, "results-linux.json"), "w") as f:
            json.dump({"dorvo": identity(args.linux_dorvo),
                       "reference": identity(args.linux_reference), "runs": runs}, f, indent=1)
    return report(runs, args)
