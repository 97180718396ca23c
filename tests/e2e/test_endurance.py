"""Long use: 200 rounds of opening the drive menu and dismissing it, then F12
held down for a minute, which shows notification after notification. The
program's memory must stay flat, every menu it makes must be destroyed, and
every notification's round region must go to a notification window that is
destroyed in turn, the window freeing the region (the program never deletes
one itself).

The trace is read as it grows (WineSession.new_lines) and only the calls
counted here are kept, so that polling stays cheap however long it runs. Each
kept call carries the index of its line in the trace, and the order of events
comes from it: time stamps have a resolution of 1 ms and often tie.
"""

import re
import time
import unittest

from common import EXE, PREFIX
from wine_session import WineSession, new_workdir
import waiting  # noqa: E402 (tests/common, which wine_session puts on the path)

ROUNDS = 200
HOLD_SECONDS = 60
FADE = list(range(10, 201, 10)) + list(range(190, 9, -10))
MAX_GROWTH_KB = 2048
# Wine keeps a GDI object's type in bits 16 to 22 of its handle; 4 is a region.
REGION_TYPE = 4

LINE = re.compile(r"^([\d.]+):([0-9a-f]+):([0-9a-f]+):(Call|Ret) +(?:\w+)\.(\w+)\((.*)")
WATCHED = {"CreatePopupMenu", "TrackPopupMenu", "DestroyMenu", "CreateRoundRectRgn",
           "SetWindowRgn", "SetLayeredWindowAttributes", "DestroyWindow", "DeleteObject",
           "mciSendStringA"}


class Tally:
    """The program's watched calls, from the trace lines fed to it."""

    def __init__(self, session):
        self.session = session
        self.pid = None
        self.seq = 0  # the index of the next line in the trace
        self.calls = {name: [] for name in WATCHED}  # (line index, time, args)
        self.returns = {name: [] for name in WATCHED}  # return values, in order

    def update(self):
        for line in self.session.new_lines():
            seq, self.seq = self.seq, self.seq + 1
            if self.pid is None and "Call KERNEL32.GetDriveTypeA" in line:
                self.pid = line.split(":")[1]
            m = LINE.match(line)
            if not m or m.group(2) != self.pid or m.group(5) not in WATCHED:
                continue
            if m.group(4) == "Call":
                args = [a.strip() for a in m.group(6).split(") ret=")[0].split(",")]
                self.calls[m.group(5)].append((seq, float(m.group(1)), args))
            else:
                self.returns[m.group(5)].append(int(m.group(6).split("retval=")[1].split()[0], 16))
        return self

    def count(self, name):
        return len(self.calls[name])

    def args(self, name, i):
        return [int(args[i].split()[0], 16) for _, _, args in self.calls[name]]

    def wait(self, predicate, timeout, what):
        def updated():
            self.update()
            return predicate()
        waiting.wait_for(updated, timeout, what, poll=0.005)


class EnduranceTest(unittest.TestCase):
    def test_menu_rounds_and_held_f12(self):
        out = new_workdir("endurance")
        began = time.monotonic()
        with WineSession(EXE, PREFIX, {"d": "MY MUSIC", "f": None}, out,
                         relay_extra=["gdi32.DeleteObject"]).start() as s:
            t = Tally(s)
            t.wait(lambda: t.pid is not None, 20, "the program's first calls")
            s.focus_desktop()
            x, y = map(str, s.tray_icon_position())

            escapes = []

            def menu_round():
                n = t.count("TrackPopupMenu")
                # xdotool waits 100 ms after a click unless told not to.
                s.xdotool("mousemove", x, y, "click", "--delay", "0", "3")
                t.wait(lambda: t.count("TrackPopupMenu") > n, 30, "the menu")
                # The call is traced before the menu takes the keyboard, and an
                # Escape that comes too early is lost: send it until it works.
                deadline = time.monotonic() + 30
                while time.monotonic() < deadline:
                    s.xdotool("key", "Escape")
                    escapes.append(n)
                    try:
                        t.wait(lambda: t.count("DestroyMenu") > n, 0.05, "the menu's end")
                        return
                    except AssertionError:
                        pass
                raise AssertionError("Escape did not end the menu")

            def notifications_done():
                # Every notification window given a region has been destroyed.
                shown = set(t.args("SetWindowRgn", 0))
                return shown and shown <= set(t.args("DestroyWindow", 0))

            # Warm-up: a few menus and one whole notification.
            for _ in range(5):
                menu_round()
            s.hold_key_until("F12", lambda: t.update().count("CreateRoundRectRgn") >= 1, 30,
                             "a notification")
            t.wait(notifications_done, 30, "the notification to end")
            time.sleep(0.5)
            process = s.program_running()
            rss_start, mappings_start = s.rss_kb(), s.rss_by_mapping()
            warm = time.monotonic()

            samples = [rss_start]  # every 20 menus, then every 5 s of the hold
            for i in range(ROUNDS):
                menu_round()
                if i % 20 == 19:
                    samples.append(s.rss_kb())
            rss_rounds = s.rss_kb()
            rounds_done = time.monotonic()

            regions_before = t.count("CreateRoundRectRgn")
            with s.key_held("F12"):
                hold_began = time.monotonic()
                while time.monotonic() - hold_began < HOLD_SECONDS:
                    time.sleep(5)
                    t.update()
                    samples.append(s.rss_kb())
            t.wait(notifications_done, 30, "the last notification to end")
            time.sleep(0.5)
            rss_end, mappings_end = s.rss_kb(), s.rss_by_mapping()
            held_done = time.monotonic()
            growth = rss_end - rss_start
            changed = sorted(((mappings_end.get(k, 0) - mappings_start.get(k, 0), k)
                              for k in set(mappings_start) | set(mappings_end)), reverse=True)
            print(f"\n  VmRSS: {rss_start} kB after warm-up, {rss_rounds} kB after {ROUNDS} menus"
                  f" ({len(escapes)} Escapes sent), {rss_end} kB after F12 held {HOLD_SECONDS} s"
                  f" (growth {growth:+d} kB)\n  VmRSS samples (kB): {samples}"
                  "\n  largest changes (kB): " + ", ".join(f"{k} {d:+d}" for d, k in changed[:4]))
            self.assertEqual(s.program_running(), process, "the same program still runs")

            # Menus: all made, tracked, dismissed (Escape: nothing chosen) and destroyed.
            menus = ROUNDS + 5
            self.assertEqual(t.count("CreatePopupMenu"), menus)
            self.assertEqual(t.count("TrackPopupMenu"), menus)
            self.assertEqual(t.returns["TrackPopupMenu"], [0] * menus)
            self.assertEqual(t.count("DestroyMenu"), t.count("CreatePopupMenu"))
            self.assertEqual(t.args("DestroyMenu", 0), t.returns["CreatePopupMenu"],
                             "each menu is destroyed, the one made before it")

            # Notifications while F12 was held: one after another, each whole.
            regions = t.returns["CreateRoundRectRgn"]
            made = [seq for seq, _, _ in t.calls["CreateRoundRectRgn"]]
            held = len(regions) - regions_before
            # About 25 at the nominal 2.38 s each; a loaded machine makes each longer.
            self.assertGreaterEqual(held, HOLD_SECONDS // 10, "notifications all through the hold")
            set_regions = t.calls["SetWindowRgn"]
            destroyed = t.calls["DestroyWindow"]
            windows, ends = [], []
            for region, created in zip(regions, made):
                self.assertEqual((region >> 16) & 0x7F, REGION_TYPE, hex(region))
                given = [(seq, int(a[0], 16)) for seq, _, a in set_regions
                         if seq > created and int(a[1], 16) == region]
                self.assertTrue(given, f"region {region:x} goes to a window")
                when, hwnd = given[0]
                end = next((seq for seq, _, a in destroyed if seq > when and int(a[0], 16) == hwnd),
                           None)
                self.assertIsNotNone(end, f"window {hwnd:x} is destroyed")
                windows.append(hwnd)
                ends.append(end)
            alphas = {}
            for _, time_, a in t.calls["SetLayeredWindowAttributes"]:
                alphas.setdefault(int(a[0], 16), []).append((time_, int(a[2], 16)))
            for hwnd in windows:
                steps = alphas.get(hwnd, [])
                self.assertEqual([alpha for _, alpha in steps], FADE,
                                 f"window {hwnd:x} fades in and out")
                # 19 ticks of 10 ms in, 2000 ms held, 19 out: late ticks only lengthen it.
                self.assertGreaterEqual(steps[-1][0] - steps[0][0], 2.33,
                                        f"window {hwnd:x} shows for the whole cycle")
            # Back to back: the first key poll after a notification unloads is the
            # one that opens the door again and shows the next notification.
            opens = [seq for seq, _, a in t.calls["mciSendStringA"] if "door open" in a[0]]
            for i in range(regions_before, len(regions) - 1):
                self.assertLess(ends[i], made[i + 1], "one notification at a time")
                between = [seq for seq in opens if ends[i] < seq < made[i + 1]]
                self.assertEqual(len(between), 1,
                                 f"door openings between notification {i} and the next")
            call_times = {seq: time_ for name in WATCHED for seq, time_, _ in t.calls[name]}
            gaps = [call_times[made[i + 1]] - call_times[ends[i]]
                    for i in range(regions_before, len(regions) - 1)]
            deleted_regions = [h for h in t.args("DeleteObject", 0)
                               if (h >> 16) & 0x7F == REGION_TYPE or h in regions]
            self.assertEqual(deleted_regions, [], "the program deletes no region")

            print(f"  calls: {t.count('CreatePopupMenu')} CreatePopupMenu, "
                  f"{t.count('DestroyMenu')} DestroyMenu, {len(regions)} CreateRoundRectRgn "
                  f"({held} while held), {len(set_regions)} SetWindowRgn, "
                  f"{len(set(windows))} notification windows destroyed, "
                  f"{t.count('DeleteObject')} DeleteObject (none of a region), "
                  f"{t.count('mciSendStringA')} mciSendStringA")
            print(f"  times: start-up and warm-up {warm - began:.1f} s, {ROUNDS} menus "
                  f"{rounds_done - warm:.1f} s, hold and drain {held_done - rounds_done:.1f} s; "
                  f"largest gap between notifications {max(gaps) * 1000:.0f} ms")
            self.assertLess(growth, MAX_GROWTH_KB, "memory stays flat")


if __name__ == "__main__":
    unittest.main()
