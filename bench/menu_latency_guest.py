#!/usr/bin/python3
"""The right-click benchmark's guest side: runs in the QEMU guest of
tests/guest (started by bench/run_menu_bench.py through stage2.sh), as root,
with a disc in each of the two ATAPI drives, udev and udisks2 running.

    menu_latency_guest.py --dorvo PATH --reference PATH [--before PATH] --rounds N --clicks K

For each round, each state of udev (running with its database, or stopped
with /run/udev out of sight, so that nothing can be learnt from it), each
speed of the drives (normal, or slow: QEMU throttles each drive to one read
a second with block_set_io_throttle) and each kind of panel, the program and
the reference (who goes first alternates from round to round) each run in a
fresh session as the desktop's user and are asked for their menu K times:

  sni     the tests' StatusNotifierItem host calls the exported menu's
          AboutToShow(0) and reads the layout once it answers, as Xfce's
          panel does; the time runs from the call to the layout's arrival.
  xembed  a right-click on the icon docked in trayer's XEmbed tray, sent
          through XTEST; the time runs from the click to the X server's
          MapNotify of the popup menu's window (the program's override-
          redirect window taller than a tooltip).

With slow drives, each drive is read once just before each request (one
direct read, which the page cache cannot answer), so that the program's
first read of it waits as a drive's first read after spinning down does.
Each request ends with the menu dismissed (Escape, or the root's "closed"
event) and a second's pause. The medians and ratios go to results.json and
standard output; the exit status is 1 when a ratio misses its target.
"""

import argparse
import json
import mmap
import os
import select
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "guest"))
import guest_desktop as g  # noqa: E402
from desktop_session import DesktopSession  # noqa: E402
from waiting import wait_for  # noqa: E402
from Xlib import X, XK, Xatom  # noqa: E402
from Xlib import display as xdisplay  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

TARGET = 1.2  # the program's median over the reference's, at most
SETTLE = 6.0  # seconds after the icon: the splash is gone after 2 s
PAUSE = 1.0  # between requests (Qt takes two clicks within 400 ms for a double-click)
REQUEST_LIMIT = 300  # seconds: a hang guard only
MENU_HEIGHT = 40  # pixels: three items and a separator are more
SLOW_IOPS = 1  # reads a second a slow drive answers
DISC_LABELS = {"d": "MY MUSIC", "e": "SECOND DISC"}


# --- the drives -----------------------------------------------------------------------
def throttle(iops):
    for device, _ in g.DRIVES.values():
        g.monitor().execute("block_set_io_throttle", device=device, bps=0, bps_rd=0, bps_wr=0,
                            iops=iops, iops_rd=0, iops_wr=0)


def direct_read(path):
    """One 2048-byte read of the disc's volume descriptor that bypasses the
    page cache; its duration in seconds."""
    buffer = mmap.mmap(-1, 4096)  # page-aligned, as O_DIRECT wants
    fd = os.open(path, os.O_RDONLY | os.O_DIRECT | os.O_NONBLOCK)
    try:
        began = time.monotonic()
        os.preadv(fd, [memoryview(buffer)[:2048]], 16 * 2048)
        return time.monotonic() - began
    finally:
        os.close(fd)
        buffer.close()


def wake_drives(slow):
    """Before a request with slow drives: one read of each, which fills the
    throttle's bucket so that the program's next read waits its turn."""
    if slow:
        for _, path in g.DRIVES.values():
            direct_read(path)


def udevd_pids():
    pids = []
    for pid in os.listdir("/proc"):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == "systemd-udevd":
                    pids.append(int(pid))
        except (OSError, ValueError):
            continue
    return pids


def set_udev(running):
    """udev running as a desktop has it, or stopped with its database and
    control socket out of sight (a machine without udev)."""
    hidden = "/run/udev.hidden"
    if running:
        if os.path.exists(hidden):
            os.rename(hidden, "/run/udev")
        for pid in udevd_pids():
            os.kill(pid, signal.SIGCONT)
        g.settle()
        for letter, label in DISC_LABELS.items():
            wait_for(lambda letter=letter, label=label: g.udev_label(letter) == label, 300,
                     f"udev's label of {letter}")
    else:
        for pid in udevd_pids():
            os.kill(pid, signal.SIGSTOP)
        if os.path.exists("/run/udev"):
            os.rename("/run/udev", hidden)


# --- the requests -----------------------------------------------------------------------
class XClicker:
    """Right-clicks through XTEST and watches the root window's children for
    the popup menu's MapNotify."""

    def __init__(self, display):
        self.d = xdisplay.Display(display)
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.pid_atom = self.d.intern_atom("_NET_WM_PID")
        self.escape = self.d.keysym_to_keycode(XK.string_to_keysym("Escape"))
        self.d.sync()

    def close(self):
        self.d.close()

    def drain(self):
        while self.d.pending_events():
            self.d.next_event()

    def next_event(self, deadline):
        while not self.d.pending_events():
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for the X server's event")
            select.select([self.d.fileno()], [], [], min(left, 0.5))
        return self.d.next_event()

    def is_menu(self, window, pid):
        """The program's popup menu: an override-redirect window of its
        process at least three items high (a tooltip is one line)."""
        try:
            owner = window.get_full_property(self.pid_atom, Xatom.CARDINAL)
            height = window.get_geometry().height
        except Exception:  # gone already
            return False
        return owner is not None and owner.value[0] == pid and height >= MENU_HEIGHT

    def request(self, x, y, pid):
        """Milliseconds from the right-click at (x, y) to the map of the menu
        of the program with process id pid."""
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        self.d.sync()
        self.drain()
        began = time.monotonic()
        xtest.fake_input(self.d, X.ButtonPress, 3)
        xtest.fake_input(self.d, X.ButtonRelease, 3)
        self.d.flush()
        deadline = began + REQUEST_LIMIT
        while True:
            event = self.next_event(deadline)
            if event.type == X.MapNotify and event.override:
                mapped = time.monotonic()
                if self.is_menu(event.window, pid):
                    self.menu = event.window
                    return (mapped - began) * 1000
        # not reached

    def dismiss(self):
        xtest.fake_input(self.d, X.KeyPress, self.escape)
        xtest.fake_input(self.d, X.KeyRelease, self.escape)
        self.d.flush()
        deadline = time.monotonic() + 60
        while True:
            event = self.next_event(deadline)
            if event.type == X.UnmapNotify and event.window == self.menu:
                break
        xtest.fake_input(self.d, X.MotionNotify, x=5, y=700)  # off the icon: no tooltip
        self.d.sync()


def sni_request(s):
    """Milliseconds from AboutToShow(0) to the layout's arrival, and from
    the call to its answer."""
    called = len(s.sni.seen("called", method="AboutToShow"))
    layouts = len(s.sni.seen("layout"))
    s.sni.send("open xfce")
    wait_for(lambda: len(s.sni.seen("layout")) > layouts
             or s.sni.seen("error"), REQUEST_LIMIT, "the menu's layout")
    if s.sni.seen("error"):
        raise AssertionError(f"the host reported {s.sni.seen('error')}")
    began = s.sni.seen("called", method="AboutToShow")[called]["t"]
    answered = [e for e in s.sni.seen("reply", method="AboutToShow")][called]["t"]
    layout = s.sni.seen("layout")[layouts]
    return (layout["t"] - began) * 1000, (answered - began) * 1000, layout["items"]


def measure(program, protocol, slow, clicks, name, traced=False):
    """The request times of one session of program, in milliseconds; traced:
    the program writes its trace (trace.log in the case's folder), which
    costs it time of its own."""
    s = DesktopSession(g.case_dir(name), protocol, None, program=program, traced=traced,
                       user=g.USER, extra_env={"DORVO_UDISKS_TIMEOUT": "30"})
    samples, answers, labels = [], [], None
    with s.start():
        time.sleep(SETTLE)
        clicker = XClicker(s.display) if protocol == "xembed" else None
        try:
            for _ in range(clicks):
                wake_drives(slow)
                if clicker is not None:
                    icon = wait_for(s.docked_icons, 30, "the docked icon")[0]
                    samples.append(clicker.request(*icon.centre, s.process.pid))
                    clicker.dismiss()
                else:
                    total, answer, items = sni_request(s)
                    samples.append(total)
                    answers.append(answer)
                    labels = [i["label"] for i in items if i["type"] != "separator"]
                    s.sni.send("dismiss")
                time.sleep(PAUSE)
        finally:
            if clicker is not None:
                clicker.close()
        if not s.running():
            raise AssertionError(f"{name}: the program ended: {s.program_output()}")
    return {"ms": [round(v, 1) for v in samples], "answer_ms": [round(v, 1) for v in answers],
            "labels": labels}


# --- the run -----------------------------------------------------------------------------
SCENARIOS = [(udev, speed, protocol) for udev in ("udev", "no udev")
             for speed in ("normal", "slow") for protocol in ("sni", "xembed")]


def key(udev, speed, protocol, who):
    return f"{protocol}|{udev}|{speed}|{who}"


def run(args):
    results = {"samples": {}, "read_s": {}, "failures": []}
    for n in range(args.rounds):
        for udev in ("udev", "no udev"):
            set_udev(udev == "udev")
            for speed in ("normal", "slow"):
                throttle(SLOW_IOPS if speed == "slow" else 0)
                # Reads one after another, as a label read makes them: QEMU's
                # bucket lets the first through at once and each next one when
                # the one before has drained (1 s at one read a second).
                reads = [direct_read(g.DRIVES["d"][1]) for _ in range(4)][1:]
                results["read_s"].setdefault(speed, []).extend(round(t, 3) for t in reads)
                for protocol in ("sni", "xembed"):
                    order = [("dorvo", args.dorvo), ("reference", args.reference)]
                    if args.before:
                        order.insert(1, ("before", args.before))
                    if n % 2:
                        order.reverse()
                    for who, program in order:
                        name = f"r{n + 1}-{protocol}-{udev.replace(' ', '')}-{speed}-{who}"
                        began = time.monotonic()
                        try:
                            result = measure(program, protocol, speed == "slow", args.clicks, name,
                                             traced=args.trace and who != "reference")
                        except (AssertionError, OSError, subprocess.SubprocessError) as failure:
                            print(f"{name}: {failure}", flush=True)
                            results["failures"].append(f"{name}: {failure}")
                            result = {"ms": []}
                        results["samples"].setdefault(key(udev, speed, protocol, who), []).extend(
                            result["ms"])
                        results.setdefault("answers", {}).setdefault(
                            key(udev, speed, protocol, who), []).extend(result.get("answer_ms", []))
                        if result.get("labels"):
                            results.setdefault("labels", {})[name] = result["labels"]
                        print(f"{name}: {result} ({time.monotonic() - began:.0f} s)", flush=True)
                        with open(args.results, "w") as f:
                            json.dump(results, f, indent=1)
        throttle(0)
    set_udev(True)
    return results


def report(results, rounds):
    """Prints the table; True when every ratio meets its target."""
    samples = results["samples"]
    print()
    print(f"Right-click to menu, in the QEMU guest (TCG), median of all requests over"
          f" {rounds} round(s)")
    for speed, reads in sorted(results.get("read_s", {}).items()):
        print(f"  a direct read of D after another with {speed} drives:"
              f" {statistics.median(reads):.3f} s (median of {len(reads)})")
    answers = results.get("answers", {})
    rows = [("program", "panel", "udev", "drives", "median ms", "range", "reference ms",
             "range", "ratio", "target", "result", "answer ms")]
    met = True
    programs = ["dorvo"] + (["before"] if any(k.endswith("|before") for k in samples) else [])
    for who in programs:
        for udev, speed, protocol in SCENARIOS:
            a = samples.get(key(udev, speed, protocol, who), [])
            b = samples.get(key(udev, speed, protocol, "reference"), [])
            ma = statistics.median(a) if a else None
            mb = statistics.median(b) if b else None
            ratio = ma / mb if ma is not None and mb else None
            result = "n/a" if ratio is None else "PASS" if ratio <= TARGET else "MISS"
            if who == "dorvo":  # an earlier build is shown, not judged
                met = met and result == "PASS"
            else:
                result = "(" + result.lower() + ")"

            def spread(values):
                return f"{min(values):.0f}-{max(values):.0f}" if values else "n/a"

            # AboutToShow's answer alone, program / reference (StatusNotifierItem)
            ta = answers.get(key(udev, speed, protocol, who), [])
            tb = answers.get(key(udev, speed, protocol, "reference"), [])
            answer = (f"{statistics.median(ta):.0f} / {statistics.median(tb):.0f}"
                      if ta and tb else "")
            rows.append((who, protocol, udev, speed, "n/a" if ma is None else f"{ma:.0f}",
                         spread(a), "n/a" if mb is None else f"{mb:.0f}", spread(b),
                         "n/a" if ratio is None else f"{ratio:.2f}x", f"<= {TARGET}x", result,
                         answer))
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    for row in rows:
        print(("  " + "  ".join(c.ljust(w) if i < 4 else c.rjust(w)
                                for i, (c, w) in enumerate(zip(row, widths)))).rstrip())
    print("  (answer ms: AboutToShow's answer alone, program / reference)")
    for failure in results.get("failures", []):
        print(f"  failed: {failure}")
    return met


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--dorvo", required=True)
    p.add_argument("--reference", required=True)
    p.add_argument("--before", help="another build of the program, measured alongside and shown")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--clicks", type=int, default=3)
    p.add_argument("--trace", action="store_true", help="keep the programs' traces")
    p.add_argument("--results", default=os.path.join(g.OUT, "results.json"))
    p.add_argument("--from-results", metavar="JSON", help="print an earlier run's table")
    args = p.parse_args()
    if args.from_results:
        with open(args.from_results) as f:
            results = json.load(f)
        return 0 if report(results, results.get("rounds", "?")) else 1
    g.settle()
    for letter, label in DISC_LABELS.items():
        wait_for(lambda letter=letter, label=label: g.udev_label(letter) == label, 300,
                 f"udev's label of {letter}")
    results = run(args)
    results["rounds"] = args.rounds
    with open(args.results, "w") as f:
        json.dump(results, f, indent=1)
    return 0 if report(results, args.rounds) else 1


if __name__ == "__main__":
    sys.exit(main())
