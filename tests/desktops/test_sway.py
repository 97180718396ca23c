"""Dorvo in Sway 1.10 (wlroots, headless) with waybar's tray, on Xwayland,
in one Debian 13 root and one session, the cases in order:

  test_1_icon          the icon stands out in waybar's tray
  test_1_splash        the splash showed at start, centred
  test_2_menu          right-click: the drive menu (OCR); choosing My Music
                       (D:) sends its door string; the next menu has its
                       check mark
  test_3_notification  the notification of that choice: centred on the
                       screen (as measured on screen, not as asked), its
                       corners showing the desktop, its inside the picture
                       blended with the desktop at the fade's alpha (looked
                       at with Dorvo stopped at alpha 200 and again early in
                       the fade-out)
  test_4_key_command   F12 typed on the virtual keyboard: Sway's binding runs
                       `dorvo --key F12`, which reaches the running Dorvo and
                       opens E
  test_5_exit          Exit ends the program and the icon leaves the bar
  test_6_stderr        one line about the keys on standard error

    cd tests/desktops && /usr/bin/python3 -m unittest test_sway -v
"""

import os
import re
import signal
import time
import unittest

from root import Root
from session import Picture, deb_path, distance, ink, out_dir, wait_for, wait_lines
from stopped import Frozen, let_run
from sway import BACKDROP, SwaySession
from tray_cases import LABELS, STANDS_OUT, letters

NOTIFICATION = (293, 267)
REGION = (10, 18, 218, 213)  # the notification's round rectangle in its window
GREY = (212, 212, 212)  # the eject picture's square
TOLERANCE = 4
OUTSIDE = ((10, 18), (12, 20), (216, 211), (216, 19), (11, 210), (3, 3), (250, 100),
           (113, 240), (113, 17))
INSIDE = ((40, 60), (180, 170), (12, 115), (200, 115), (113, 30), (113, 200))
NOTE_FIELDS = re.compile(r"(\w+)=(\S+)")


def blend(picture, backdrop, alpha):
    return tuple((p * alpha + b * (255 - alpha)) / 255 for p, b in zip(picture, backdrop))


def near(pixel, expected):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(pixel, expected))


def notes(dorvo, text, after=-1):
    return [n for n in dorvo.trace_file.notes(text) if n.seq > after]


def fields(note):
    return dict(NOTE_FIELDS.findall(note.text))


def dorvo_pid(dorvo):
    """The process of the running Dorvo itself: the one started for it, or
    the Dorvo among that one's children (a launcher may stay in between)."""
    pid = dorvo.process.pid
    for _ in range(5):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            return pid
        if words and words[0].endswith(b"/dorvo"):
            return pid
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                children = f.read().split()
        except OSError:
            return pid
        if not children:
            return pid
        pid = int(children[0])
    return pid


class SwayTest(unittest.TestCase):
    EXPECTED_STDERR = (r"dorvo: .*(portal|shortcut|F8 to F12|bindsym).*",)

    @classmethod
    def setUpClass(cls):
        began = time.monotonic()
        cls.out = out_dir("sway")
        cls.root = Root(deb_path(), own_network=True)
        cls.root.__enter__()
        cls.addClassCleanup(cls.root.__exit__, None, None, None)
        cls.desk = SwaySession(cls.root, cls.out).start()
        cls.addClassCleanup(lambda: cls.desk.stop())
        cls.dorvo = cls.desk.start_dorvo()
        cls.addClassCleanup(cls.dorvo.stop)
        cls.splash = wait_lines(cls.dorvo, "Note window shown name=Startup", 60, "the splash")[0]
        print(f"\n  [sway] set up in {time.monotonic() - began:.1f} s; outputs in {cls.out}")

    def wait_quiet(self):
        """No window of Dorvo's in the middle of the screen: the splash and
        the notifications gone, from the trace and from the screen."""
        def up(name):
            return [n for n in notes(self.dorvo, f"^window shown name={name} ")
                    if not notes(self.dorvo, f"^window (hidden|destroyed) name={name} ", n.seq)]
        wait_for(lambda: not up("Startup") and not up("Form1"), 30, "Dorvo's windows to go")
        w, h = NOTIFICATION
        middle = ((self.desk.width - w) // 2 - 10, (self.desk.height - h) // 2 - 10, w + 20,
                  h + 20)
        self.desk.park()
        wait_for(lambda: self.desk.look().changed_box(self.desk.desktop, middle) is None, 30,
                 "the middle of the screen as before Dorvo", poll=0.5)

    # --- cases --------------------------------------------------------------------
    def test_1_icon(self):
        box = self.desk.icon_box()
        shot = Picture(self.desk.screenshot("icon"))
        paper = self.desk.panel_colour()
        seen = ink(shot, box, paper)
        self.assertGreaterEqual(seen, STANDS_OUT, f"{shot.path}: the icon at {box} has only"
                                f" {seen} pixels that stand out from the bar's {paper}")

    def test_1_splash(self):
        x, y, w, h = (int(v) for v in re.search(
            r" x=(-?\d+) y=(-?\d+) width=(\d+) height=(\d+)", self.splash).groups())
        self.assertLessEqual(abs(2 * x + w - self.desk.width), 1, f"centred: {self.splash}")
        self.assertLessEqual(abs(2 * y + h - self.desk.height), 1, f"centred: {self.splash}")

    def row_change(self, first, second, label):
        """How many pixels of an item's row differ between two menus."""
        _, (x, y, w, h) = second.line(LABELS[label]) or (None, (0, 0, 0, 0))
        mx, _, mw, _ = second.box
        row = (mx, y - 3, mw, h + 6)
        a, b = Picture(first.shot), Picture(second.shot)
        return sum(1 for p, q in zip(a.pixels(row), b.pixels(row)) if distance(p, q) > 60)

    def menu(self, name):
        menu = self.desk.open_menu(self.desk.icon_box(), self.dorvo, name)
        menu.lines = [(letters(t), box) for t, box in menu.lines]
        return menu

    def test_2_menu(self):
        self.wait_quiet()
        first = self.menu("menu-1")
        texts = first.texts()
        missing = [LABELS[label] for label in ("d", "e", "exit")
                   if not any(LABELS[label] in t for t in texts)]
        if missing:
            self.desk.close_menu(first)
            self.fail(f"{first.shot}: {missing} not in {texts}")
        after = len(self.dorvo.trace_file.lines()) - 1
        # The notification of the choice is looked at first: it fades away.
        self.desk.choose(first, LABELS["d"], wait_gone=False)
        self.check_notification(after)
        self.desk.menu_gone(first)
        wait_lines(self.dorvo, 'Call mciSendStringA("set DriveD door open"', 30,
                   "D's door string")
        self.wait_quiet()
        second = self.menu("menu-2")
        try:
            changed = {label: self.row_change(first, second, label) for label in ("d", "e")}
            self.assertGreater(changed["d"], 15, f"{second.shot}: My Music (D:) looks checked"
                               f" now {changed}")
            self.assertLess(changed["e"], changed["d"] // 3,
                            f"{second.shot}: No Disc (E:) looks as before {changed}")
        finally:
            self.desk.close_menu(second)

    def check_notification(self, after):
        shown = wait_for(lambda: notes(self.dorvo, "^window shown name=Form1 ", after), 30,
                         "the notification")[0]
        hwnd = re.search(r" hwnd=(\w+)", shown.text).group(1)
        asked = fields(shown)
        wait_for(lambda: 200 in self.dorvo.trace_file.painted_alphas(hwnd), 30, "alpha 200")
        self.__class__.seen = {}
        seen = self.__class__.seen
        seen["asked"] = asked
        w, h = NOTIFICATION
        # Where it should be, and a margin around for where it may be.
        around = ((self.desk.width - w) // 2 - 60, (self.desk.height - h) // 2 - 60, w + 120,
                  h + 120)

        def held_look():
            with Frozen(dorvo_pid(self.dorvo)):
                if self.dorvo.trace_file.painted_alphas(hwnd) != {200}:
                    return "over"
                shot = Picture(self.desk.screenshot("notification-held"))
            box = shot.changed_box(self.desk.desktop, around, threshold=30)
            return (shot, box) if box else None
        held = wait_for(held_look, 30, "the notification drawn at alpha 200", poll=0.1)
        seen["held"] = held
        # Into the fade-out a few milliseconds at a time, so that Dorvo
        # stops a step or two in.
        pid = dorvo_pid(self.dorvo)
        with Frozen(pid):
            deadline = time.monotonic() + 60
            while True:
                alphas = self.dorvo.trace_file.painted_alphas(hwnd)
                if not alphas or max(alphas) < 200 or time.monotonic() > deadline:
                    break
                let_run(pid)
                time.sleep(0.01)  # a tick's time stopped: one step or two a slice
            gone = notes(self.dorvo, "^window destroyed name=Form1 ", shown.seq)
            seen["fading"] = (None if gone or not alphas or min(alphas) <= 10 else
                              (Picture(self.desk.screenshot("notification-fading")), alphas))
        wait_for(lambda: notes(self.dorvo, "^window destroyed name=Form1 ", shown.seq), 30,
                 "the notification to unload")

    def test_3_notification(self):
        seen = getattr(self, "seen", None)
        self.assertIsNotNone(seen, "the menu's choice showed the notification")
        self.assertNotEqual(seen["held"], "over", "the notification looked at while held")
        shot, box = seen["held"]
        asked = seen["asked"]
        # Where it is on the screen: the round rectangle's box, found as what
        # changed on the desktop, against the centred window's.
        w, h = NOTIFICATION
        wx, wy = (self.desk.width - w) // 2, (self.desk.height - h) // 2
        left, top, right, bottom = REGION
        expected = (wx + left, wy + top, right - left, bottom - top)
        offset = (box[0] - expected[0], box[1] - expected[1])
        print(f"\n  notification: asked at ({asked['x']}, {asked['y']}); round rectangle on"
              f" screen at {box}, centred would be {expected}: offset {offset} px ({shot.path})")
        self.assertEqual((asked["x"], asked["y"]), (str(wx), str(wy)), "asked centred")
        self.assertTrue(all(abs(a - b) <= 1 for a, b in zip(box, expected)),
                        f"{shot.path}: the notification's round rectangle at {box}, not {expected}"
                        f" (offset {offset})")
        for x, y in OUTSIDE:
            pixel = shot.pixel(wx + x, wy + y)
            self.assertTrue(near(pixel, BACKDROP), f"{shot.path}: ({x}, {y}) of the window is"
                            f" {pixel}, not the desktop's {BACKDROP}")
        held = [shot.pixel(wx + x, wy + y) for x, y in INSIDE]
        want = blend(GREY, BACKDROP, 200)
        print(f"  held: corner (10, 18) {shot.pixel(wx + 10, wy + 18)} vs desktop {BACKDROP};"
              f" inside {held[0]} vs the picture at 200 {tuple(round(v) for v in want)}")
        self.assertTrue(all(near(p, want) for p in held),
                        f"{shot.path}: inside {held}, not {GREY} at alpha 200 ({want})")
        fading = seen["fading"]
        if fading is None:
            self.skipTest("the fade-out went by before Dorvo was stopped in it")
        picture, alphas = fading
        inside = picture.pixel(wx + INSIDE[0][0], wy + INSIDE[0][1])
        print(f"  fading at {sorted(alphas)}: inside {inside} ({picture.path})")
        self.assertTrue(any(near(inside, blend(GREY, BACKDROP, a)) for a in alphas),
                        f"{picture.path}: inside {inside} at alpha {sorted(alphas)}")

    def test_4_key_command(self):
        wait_for(lambda: not [n for n in notes(self.dorvo, "^window shown name=Form1 ")
                              if not notes(self.dorvo, "^window destroyed name=Form1 ", n.seq)],
                 30, "no notification on the screen")
        after = len(self.dorvo.trace_file.lines()) - 1
        try:
            self.desk.key("F12")
            wait_for(lambda: [c for c in self.dorvo.trace_file.calls("mciSendStringA", after=after)
                              if c.string().lower() == "set drivee door open"], 30,
                     "F12's binding to open E")
            self.desk.screenshot("key-f12")
        finally:
            # A `dorvo --key` that did not end (a build that takes it for a
            # start of its own) would hold a second icon.
            for pid in self.root.processes():
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        words = f.read().split(b"\0")
                except OSError:
                    continue
                if b"--key" in words and any(
                        w.endswith(b"dorvo") for w in words):
                    os.kill(pid, signal.SIGKILL)

    def test_5_exit(self):
        try:
            self.wait_quiet()
            box = self.desk.icon_box()
            menu = self.menu("menu-exit")
            self.desk.choose(menu, LABELS["exit"], wait_gone=False)
            self.assertEqual(self.dorvo.wait_exit(30), 0, "the exit status after Exit")
            # The menu and the icon leave: the bar and the desktop there as
            # before Dorvo started. waybar may keep the menu of an item that
            # left the bus drawn until a click elsewhere.
            x0, y0 = min(box[0], menu.box[0]), min(box[1], menu.box[1])
            x1 = max(box[0] + box[2], menu.box[0] + menu.box[2])
            y1 = max(box[1] + box[3], menu.box[1] + menu.box[3])
            area = (x0, y0, x1 - x0, y1 - y0)

            def cleared():
                self.desk.park()
                return self.desk.look().changed_box(self.desk.desktop, area) is None
            try:
                wait_for(cleared, 10, "the menu and the icon to leave", poll=0.5)
            except AssertionError:
                self.desk.left_click(self.desk.width // 2, self.desk.height - 40)
                wait_for(cleared, 30, "the menu and the icon to leave", poll=0.5)
            self.desk.screenshot("after-exit")
        finally:
            self.dorvo.stop()

    def test_6_stderr(self):
        lines = self.dorvo.stderr().splitlines()
        unexpected = [ln for ln in lines
                      if not any(re.fullmatch(p, ln) for p in self.EXPECTED_STDERR)]
        self.assertEqual(unexpected, [], f"standard error: {lines}")
        self.assertLessEqual(len(lines), 1, f"standard error: {lines}")


if __name__ == "__main__":
    unittest.main()
