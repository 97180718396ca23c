#!/usr/bin/env python3
"""Measures the 64-bit dorvo.exe against the least tray program with the same
duty (bench/reference, target dorvo_reference) under Wine on a private Xvfb,
and reads the size and imports of the 32-bit release dorvo.exe.

    python3 bench/run_bench.py [--rounds N] [--build]

Both programs run in the same prefix and on the same kind of desktop, one
after the other, dorvo and reference alternating (who goes first alternates
from round to round), and the medians over the rounds are compared:

  idle CPU        utime+stime of the program's own Linux process, from
                  SETTLE s after its process appeared to IDLE s later, run
                  with WINEDEBUG=-all so that no tracing costs CPU. Work the
                  wineserver does on the program's behalf is not in it; the
                  wineserver's own CPU over the same span is shown as a note.
  peak memory     VmHWM of the program's process at the end of that span.
  start-up        from the +loaddll line that maps the program's exe to its
                  Shell_NotifyIconA(NIM_ADD) call, in a +relay trace, over
                  STARTS start-only sessions of each program per round (and
                  dorvo's right-click session with 2 drives). The exe
                  mapping is the program's first trace line and the first
                  moment that belongs to the program rather than to Wine's
                  process creation (which is the same for any program); the
                  loading of the DLLs the program imports comes after it and
                  is counted, since that is the program's choice.
  right-click     dorvo only: from the window-procedure call carrying the
                  tray callback with lParam 0x205 (WM_RBUTTONUP) to the
                  TrackPopupMenu call, with 2 CD-ROM drives and with as many
                  as can be mapped (a: b: c: and z: are not: c: is Wine's
                  system drive, z: the Unix root, and the harness maps d: to
                  y:, so 22). The menu is dismissed with Escape between
                  clicks.
  notification    dorvo only, reported: first to last SetLayeredWindowAttributes
                  call on the window given to SetWindowRgn, after F12 is held.
  splash          dorvo only, reported: from the splash's ShowWindow to the one
                  that hides it, in the same session.
  close timer     dorvo only, reported: the spans between the "close" commands
                  for the highest drive that the hotkey monitor's free-running
                  ten-second timer sends, in the same session, which goes on
                  until three have been sent.

Start-up and right-click pool all their samples over the rounds before the
median is taken. Timestamps in Wine's trace have a resolution of 1 ms. Idle
CPU varies by about a fifth from one 60 s span to the next on a shared
machine, so a verdict near its bound wants more rounds (--rounds 5 or more).
Every session's trace and a results.json are kept in --out; --from-results
prints the table of a saved run again.

    /usr/bin/python3 bench/run_bench.py --linux [--rounds N] [--build]

measures the Linux edition (the linux preset's build) against its own
yardstick instead, on Xvfb with a StatusNotifierItem host: see
bench/linux_footprint.py.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from wine_session import WINE, WineSession, desktop_command, relay_args  # noqa: E402

from proc_stats import cpu_seconds, peak_rss_kib, read  # noqa: E402
from rounds import run_round  # noqa: E402

if "--linux" in sys.argv[1:] and sys.executable != "/usr/bin/python3":
    # The Linux measurements use python3-xlib, python3-dbus and python3-gi,
    # which are modules of Debian's own Python.
    os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])

TRACED = "+timestamp,+pid,+relay,+loaddll"
TWO_DRIVES = {"d": "MY MUSIC", "e": None}
MANY_DRIVES = {letter: (f"DISC {letter.upper()}" if i % 2 == 0 else None)
               for i, letter in enumerate("defghijklmnopqrstuvwxy")}
NOMINAL_CYCLE_MS = 2380
NOMINAL_SPLASH_MS = 2000
NOMINAL_CLOSE_PERIOD_MS = 10000

LINE = re.compile(r"^(\d+\.\d+):([0-9a-f]+):[0-9a-f]+:(.*)$")
ARGS = re.compile(r"\(([^)]*)\)")


# --- the program's process, seen from Linux -----------------------------------
def find_program(exe_name, prefix):
    """The Linux pid of the Windows process running exe_name in this prefix."""
    wanted = exe_name.lower().encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        cmdline = read(f"/proc/{pid}/cmdline")
        if not cmdline:
            continue
        argv0 = cmdline.split(b"\0")[0]
        if re.split(rb"[\\/]", argv0)[-1].lower() != wanted:
            continue
        environ = read(f"/proc/{pid}/environ") or b""
        if b"WINEPREFIX=" + prefix.encode() + b"\0" in environ + b"\0":
            return int(pid)
    return None


def wineserver_pid(prefix):
    """The wineserver of this prefix: it works in a directory named after the
    prefix's device and inode numbers."""
    st = os.stat(prefix)
    server_dir = f"/server-{st.st_dev:x}-{st.st_ino:x}"
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        cmdline = read(f"/proc/{pid}/cmdline") or b""
        if b"wineserver" not in cmdline.split(b"\0")[0]:
            continue
        try:
            if os.readlink(f"/proc/{pid}/cwd").endswith(server_dir):
                return int(pid)
        except OSError:
            continue
    return None


# --- Wine's trace ---------------------------------------------------------------
class Trace:
    """Reads a session's trace as it grows and keeps the program's lines: those
    of the process whose +loaddll line maps the exe."""

    def __init__(self, path, exe_name):
        self.path = path
        self.loaded = re.compile(r'trace:loaddll:build_module Loaded L"(?:[^"]*\\\\)?'
                                 + re.escape(exe_name) + r'" at', re.I)
        self.offset = 0
        self.partial = b""
        self.pid = None
        self.start = None  # time of the exe's mapping
        self.lines = []  # (time, text) of the program's process

    def update(self):
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        self.offset += len(data)
        data = self.partial + data
        cut = data.rfind(b"\n") + 1
        self.partial = data[cut:]
        for raw in data[:cut].decode("latin-1").splitlines():
            m = LINE.match(raw)
            if not m:
                continue
            t, pid, text = float(m.group(1)), m.group(2), m.group(3)
            if self.pid is None and self.loaded.search(text):
                self.pid, self.start = pid, t
            if pid == self.pid:
                self.lines.append((t, text))
        return self

    def calls(self, name):
        """(time, [arguments as ints]) of the program's calls of name."""
        head = f"Call {name}("
        found = []
        for t, text in self.lines:
            if text.startswith(head):
                args = ARGS.search(text[len("Call "):]).group(1)
                found.append((t, [int(a.split()[0], 16) if a else 0 for a in relay_args(args)]))
        return found

    def returns(self, name):
        return [t for t, text in self.lines if text.startswith(f"Ret  {name}(")]

    def mci(self, command):
        """Times of the program's mciSendStringA calls with this command string."""
        return [t for t, text in self.lines
                if text.startswith("Call winmm.mciSendStringA(") and f'"{command}"' in text]

    def icon_added(self):
        adds = [t for t, args in self.calls("shell32.Shell_NotifyIconA") if args[0] == 0]
        return adds[0] if adds else None

    def right_clicks(self):
        """Milliseconds from each WM_RBUTTONUP tray callback to the menu's call.
        Callbacks that arrive while a menu is open are not new clicks."""
        samples, clicked, in_menu = [], None, False
        for t, text in self.lines:
            if (not in_menu and text.startswith("Call window proc")
                    and "msg=WM_MOUSEMOVE," in text and "lp=00000205)" in text):
                clicked = t
            elif text.startswith("Call user32.TrackPopupMenu("):
                if clicked is not None:
                    samples.append(round((t - clicked) * 1000))
                clicked, in_menu = None, True
            elif text.startswith("Ret  user32.TrackPopupMenu("):
                in_menu = False
        return samples


# --- sessions ---------------------------------------------------------------------
class BenchSession(WineSession):
    def __init__(self, exe, prefix, drives, workdir, debug):
        super().__init__(exe, prefix, drives, workdir, debug=debug)
        self.exe_name = os.path.basename(exe)

    def launch(self):
        """Starts the program on the virtual desktop without waiting for any
        trace line, and returns once its Linux process exists."""
        shutil.rmtree(self.workdir, ignore_errors=True)
        os.makedirs(self.workdir)
        try:
            self.start_display()
            self.ensure_prefix()
            self.map_drives()
            self.trace = open(self.trace_path, "wb")
            self.wine = subprocess.Popen(desktop_command(self.exe),
                                         env=self.env(WINEDEBUG=self.debug), stdout=self.trace,
                                         stderr=subprocess.STDOUT, start_new_session=True)
            self.pid = self.wait_for(lambda: find_program(self.exe_name, self.prefix), 60,
                                     f"the process of {self.exe_name}")
        except BaseException:
            # Nothing of a failed start may run on into the next measurement.
            self.stop()
            raise
        self.seen = time.monotonic()
        self.traced = Trace(self.trace_path, self.exe_name)
        return self

    def wait_for_icon(self):
        self.trace.flush()
        return self.wait_for(lambda: self.traced.update().icon_added(), 60, "the tray icon call")


def measure_idle(exe, args, label):
    workdir = os.path.join(args.out, label)
    with BenchSession(exe, args.prefix, TWO_DRIVES, workdir, "-all").launch() as s:
        time.sleep(args.settle)
        server = wineserver_pid(args.prefix)
        cpu0, server0 = cpu_seconds(s.pid), server and cpu_seconds(server)
        time.sleep(args.idle)
        cpu1, server1 = cpu_seconds(s.pid), server and cpu_seconds(server)
        peak = peak_rss_kib(s.pid)
    if cpu0 is None or cpu1 is None:
        raise AssertionError(f"{label}: the process ended during the idle span")
    result = {"idle_cpu_ms": round((cpu1 - cpu0) * 1000), "peak_kib": peak}
    if server0 is not None and server1 is not None:
        result["wineserver_cpu_ms"] = round((server1 - server0) * 1000)
    return result


def measure_traced(exe, args, label, drives, clicks, notification):
    workdir = os.path.join(args.out, label)
    result = {}
    with BenchSession(exe, args.prefix, drives, workdir, TRACED).launch() as s:
        icon = s.wait_for_icon()
        result["startup_ms"] = round((icon - s.traced.start) * 1000)
        if clicks:
            time.sleep(3)  # the splash is gone after 2 s
            for i in range(clicks):
                s.right_click_tray()
                s.trace.flush()
                s.wait_for(lambda: len(s.traced.update().calls("user32.TrackPopupMenu")) > i, 20,
                           "the menu")
                time.sleep(0.5)
                s.key("Escape")
                s.wait_for(lambda: len(s.traced.update().returns("user32.TrackPopupMenu")) > i, 20,
                           "the menu to close")
                time.sleep(0.5)
            result["right_click_ms"] = s.traced.update().right_clicks()
        if notification:
            s.trace.flush()
            regions = s.hold_key_until("F12", lambda: s.traced.update().calls("user32.SetWindowRgn"),
                                       20, "the notification's region")
            window = regions[0][1][0]
            s.wait_for(lambda: any(a[0] == window for _, a in
                                   s.traced.update().calls("user32.DestroyWindow")),
                       20, "the notification to unload")
            alphas = [t for t, a in s.traced.calls("user32.SetLayeredWindowAttributes")
                      if a[0] == window]
            result["cycle_ms"] = round((alphas[-1] - alphas[0]) * 1000)
            result["cycle_steps"] = len(alphas)
            splash = s.traced.calls("user32.SetLayeredWindowAttributes")[0][1][0]
            shown = [t for t, a in s.traced.calls("user32.ShowWindow") if a[0] == splash]
            if len(shown) >= 2:
                result["splash_ms"] = round((shown[1] - shown[0]) * 1000)
            command = f"close Drive{max(drives)}"  # the hotkey monitor's highest drive

            def three_closes():
                closes = s.traced.update().mci(command)
                return closes if len(closes) >= 3 else None

            closes = s.wait_for(three_closes, 40, "three closes by the hotkey monitor's timer")
            result["close_period_ms"] = [round((b - a) * 1000) for a, b in zip(closes, closes[1:])]
    return result


# --- the release build --------------------------------------------------------------
def release_facts(exe):
    sections = {}
    for line in subprocess.run(["i686-w64-mingw32-objdump", "-h", exe], capture_output=True,
                               text=True, check=True).stdout.splitlines():
        m = re.match(r"^\s*\d+\s+(\S+)\s+([0-9a-f]{8})\s", line)
        if m:
            sections[m.group(1)] = int(m.group(2), 16)
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True,
                          check=True).stdout
    dlls = re.findall(r"^\s*DLL Name: (\S+)", dump, re.M)
    return {"file": os.path.getsize(exe), "sections": sections, "dlls": dlls}


# --- reporting ----------------------------------------------------------------------
def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, unit=""):
    if value is None:
        return "n/a"
    return f"{value:.0f}{unit}" if isinstance(value, float) else f"{value}{unit}"


def verdict(ratio, limit):
    if ratio is None:
        return "n/a"
    return "PASS" if ratio <= limit else "MISS"


def report(runs, args, saved=None):
    def series(kinds, key, only=None):
        out = []
        for i, r in enumerate(runs):
            if only is not None and i != only:
                continue
            for kind in kinds.split():
                for result in r.get(kind, []):
                    value = result.get(key)
                    if isinstance(value, list):
                        out.extend(value)
                    elif value is not None:
                        out.append(value)
        return out

    rows = []

    def spread(values):
        return f"{min(values)}-{max(values)}" if values else "n/a"

    def compare(name, a, b, limit):
        ma, mb = median(a), median(b)
        ratio = ma / mb if ma is not None and mb else None
        rows.append((name, fmt(ma), spread(a), fmt(mb), spread(b),
                     f"{ratio:.2f}x" if ratio else "n/a", f"<= {limit}x" if limit else "",
                     verdict(ratio, limit) if limit else "info"))
        return ratio

    print()
    print(f"Dorvo benchmark: {len(runs)} round(s), Wine {wine_version()}, "
          f"idle span {args.idle:.0f} s from {args.settle:.0f} s after the process appeared")
    saved = saved or {}
    print(f"  dorvo:     {saved.get('dorvo', 'not recorded') if saved else identity(args.dorvo)}")
    print(f"  reference: "
          f"{saved.get('reference', 'not recorded') if saved else identity(args.reference)}")
    print(f"  right-click: {len(MANY_DRIVES)} drives are d: to y:; Wine's trace times are whole ms")
    print()
    print("Per round (dorvo / reference):")
    for i in range(len(runs)):
        def pair(dk, rk, key):
            return (f"{fmt(median(series(dk, key, i)))} / {fmt(median(series(rk, key, i)))}")
        print(f"  round {i + 1}: idle CPU {pair('dorvo_idle', 'ref_idle', 'idle_cpu_ms')} ms"
              f" (wineserver {pair('dorvo_idle', 'ref_idle', 'wineserver_cpu_ms')} ms),"
              f" peak {pair('dorvo_idle', 'ref_idle', 'peak_kib')} KiB,"
              f" start-up {series('dorvo_start dorvo_2', 'startup_ms', i)} /"
              f" {series('ref_start', 'startup_ms', i)} ms,"
              f" right-click 2 drives {series('dorvo_2', 'right_click_ms', i)} ms,"
              f" {len(MANY_DRIVES)} drives {series('dorvo_many', 'right_click_ms', i)} ms,"
              f" cycle {series('dorvo_2', 'cycle_ms', i)} ms")
    print()
    header = ("measure (median)", "dorvo", "range", "reference", "range", "ratio", "target",
              "result")
    rows.append(header)
    compare(f"idle CPU over {args.idle:.0f} s, ms", series("dorvo_idle", "idle_cpu_ms"),
            series("ref_idle", "idle_cpu_ms"), 1.25)
    compare("  wineserver CPU meanwhile, ms", series("dorvo_idle", "wineserver_cpu_ms"),
            series("ref_idle", "wineserver_cpu_ms"), None)
    compare("peak resident memory, KiB", series("dorvo_idle", "peak_kib"),
            series("ref_idle", "peak_kib"), 1.25)
    compare("start-up to tray icon, ms", series("dorvo_start dorvo_2", "startup_ms"),
            series("ref_start", "startup_ms"), 1.5)
    compare("right-click to menu, ms", series("dorvo_many", "right_click_ms"),
            series("dorvo_2", "right_click_ms"), 1.5)
    rows.append((f"  (dorvo: {len(MANY_DRIVES)} drives | 2 drives)",) + ("",) * 7)
    cycle = median(series("dorvo_2", "cycle_ms"))
    steps = series("dorvo_2", "cycle_steps")
    rows.append(("notification cycle (dorvo), ms", fmt(cycle),
                 spread(series("dorvo_2", "cycle_ms")), f"nominal {NOMINAL_CYCLE_MS}", "",
                 f"{cycle / NOMINAL_CYCLE_MS:.2f}x" if cycle else "n/a", "",
                 f"info, {median(steps)} alpha steps" if steps else "info"))
    for name, key, nominal in (("splash on screen (dorvo), ms", "splash_ms", NOMINAL_SPLASH_MS),
                               ("close timer period (dorvo), ms", "close_period_ms",
                                NOMINAL_CLOSE_PERIOD_MS)):
        values = series("dorvo_2", key)
        middle = median(values)
        rows.append((name, fmt(middle), spread(values), f"nominal {nominal}", "",
                     f"{middle / nominal:.2f}x" if middle else "n/a", "", "info"))
    widths = [max(len(str(row[i])) for row in rows) for i in range(len(header))]
    for row in rows:
        print("  ".join(str(cell).ljust(w) if i == 0 else str(cell).rjust(w)
                        for i, (cell, w) in enumerate(zip(row, widths))).rstrip())

    print()
    for name, exe in (("dorvo.exe", args.release), ("reference", args.release_reference)):
        if not os.path.exists(exe):
            print(f"32-bit release {name}: {exe} not built")
            continue
        facts = release_facts(exe)
        s = facts["sections"]
        code = s.get(".text", 0)
        data = sum(v for k, v in s.items() if k not in (".text", ".rsrc", ".bss"))
        print(f"32-bit release {name} ({os.path.relpath(exe, ROOT)}): {facts['file']} bytes;"
              f" code (.text) {code}, data {data} (" +
              ", ".join(f"{k} {v}" for k, v in s.items() if k not in (".text", ".rsrc", ".bss")) +
              f"), .bss {s.get('.bss', 0)} (not in the file), pictures (.rsrc) {s.get('.rsrc', 0)}")
        print(f"  imports: {' '.join(facts['dlls'])}")


def identity(exe):
    with open(exe, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()[:12]
    built = time.strftime("%Y-%m-%d %H:%M", time.localtime(os.path.getmtime(exe)))
    return (f"{os.path.relpath(exe, ROOT)} ({os.path.getsize(exe)} bytes, built {built},"
            f" sha256 {digest})")


def wine_version():
    return subprocess.run([WINE, "--version"], capture_output=True, text=True,
                          check=False).stdout.strip()


def build():
    for preset in ("win64", "win32-release"):
        subprocess.run(["cmake", "--preset", preset], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", preset], cwd=ROOT, check=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--build", action="store_true", help="run the win64 and win32-release builds")
    p.add_argument("--idle", type=float, default=60.0, help="idle span in seconds")
    p.add_argument("--settle", type=float, default=5.0,
                   help="seconds from the process's appearance to the idle span")
    p.add_argument("--clicks", type=int, default=3, help="right-clicks per session")
    p.add_argument("--starts", type=int, default=3,
                   help="start-up-only sessions of each program per round")
    p.add_argument("--prefix", default=os.environ.get(
        "DORVO_PREFIX", os.path.join(ROOT, "build", "e2e", "prefix-bench")))
    p.add_argument("--out", default=os.environ.get("DORVO_BENCH_OUT", "/tmp/dorvo-bench"))
    p.add_argument("--dorvo", default=os.path.join(ROOT, "build", "win64", "dorvo.exe"))
    p.add_argument("--reference", default=os.path.join(ROOT, "build", "win64", "bench",
                                                       "dorvo_reference.exe"))
    p.add_argument("--release", default=os.path.join(ROOT, "build", "win32-release", "dorvo.exe"))
    p.add_argument("--release-reference", default=os.path.join(
        ROOT, "build", "win32-release", "bench", "dorvo_reference.exe"))
    p.add_argument("--from-results", metavar="JSON",
                   help="print the table of an earlier run's results.json without running")
    p.add_argument("--linux", action="store_true",
                   help="measure the Linux edition against bench/reference_linux instead")
    p.add_argument("--linux-dorvo", help="with --linux: the program (default: the linux build)")
    p.add_argument("--linux-reference", help="with --linux: the yardstick (default: its build)")
    args = p.parse_args()
    if args.linux:
        import linux_footprint
        args.out = os.path.join(args.out, "linux")
        sys.exit(linux_footprint.run(args))
    args.prefix = os.path.abspath(args.prefix)
    if args.from_results:
        with open(args.from_results) as f:
            saved = json.load(f)
        if isinstance(saved, list):  # results of a run that did not record the exes
            saved = {"runs": saved}
        report(saved["runs"], args, saved)
        return
    if args.build:
        build()
    for exe in (args.dorvo, args.reference, args.release):
        if not os.path.exists(exe):
            sys.exit(f"{exe} is missing: build with `cmake --preset win64 && cmake --build "
                     "--preset win64` and the same for win32-release, or pass --build")
    os.makedirs(args.out, exist_ok=True)

    runs = []
    for n in range(args.rounds):
        dorvo_first = n % 2 == 0  # who goes first alternates from round to round

        def pairs(dorvo_step, ref_step):
            return [dorvo_step, ref_step] if dorvo_first else [ref_step, dorvo_step]

        steps = pairs(("dorvo_idle", lambda: measure_idle(args.dorvo, args, f"r{n}-dorvo-idle")),
                      ("ref_idle", lambda: measure_idle(args.reference, args, f"r{n}-ref-idle")))
        for k in range(args.starts):
            steps += pairs(
                ("dorvo_start", lambda k=k: measure_traced(args.dorvo, args, f"r{n}-dorvo-start{k}",
                                                           TWO_DRIVES, 0, False)),
                ("ref_start", lambda k=k: measure_traced(args.reference, args, f"r{n}-ref-start{k}",
                                                         TWO_DRIVES, 0, False)))
        steps += [("dorvo_2", lambda: measure_traced(args.dorvo, args, f"r{n}-dorvo-2", TWO_DRIVES,
                                                     args.clicks, True)),
                  ("dorvo_many", lambda: measure_traced(args.dorvo, args, f"r{n}-dorvo-many",
                                                        MANY_DRIVES, args.clicks, False))]
        runs.append(run_round(n, steps))
        with open(os.path.join(args.out, "results.json"), "w") as f:
            json.dump({"dorvo": identity(args.dorvo), "reference": identity(args.reference),
                       "runs": runs}, f, indent=1)
    report(runs, args)


if __name__ == "__main__":
    main()
