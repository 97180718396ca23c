"""Dorvo in GNOME Shell 48 (Wayland, Xwayland, the AppIndicator extension),
seen on the shell's screenshots and in Dorvo's trace, driven by clicks and
keys through mutter's remote desktop.

Two sessions in one root, as two logins of one user: the first start of the
program in a fresh home (the tray cases, then GNOME's "Add Keyboard
Shortcuts" window answered with a click on Add, then F12 and F11), and a
second start in the same home, which binds the keys with no window. The
cases of a session run in the order of their names, on one running program.

    DORVO_DEB=path/to/dorvo.deb /usr/bin/python3 -m unittest tests/desktops/test_gnome.py

Order comes from the order of the trace's lines, never from its time stamps.
"""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gnome import GnomeSession  # noqa: E402
from root import Root  # noqa: E402
from session import Picture, deb_path, make_drives, out_dir, wait_for  # noqa: E402

DRIVES = {"d": "MY MUSIC", "e": None}
LABELS = [("d", r"My Music \(D:?\)"), ("e", r"No Disc \(E:?\)")]
EXIT = r"^Exit$"
SPLASH = (289, 97)
NOTIFICATION = (293, 267)
PICTURE = (10, 18, 218, 213)  # the notification's rounded picture in its window
GREY = 212  # the picture's flat grey, as drawn at alpha 255
HOLD = 200  # the notification's alpha while it holds
FADE = list(range(10, 201, 10)) + list(range(190, 9, -10))
WINDOW_NOTE = re.compile(r"^window (\w+) name=(\w+) hwnd=(\w+)(.*)$")
# The one standard error line a user meets on GNOME: the keys it bound, as
# GNOME describes their triggers.
BOUND = ('dorvo: the desktop portal bound the hotkeys: open-drive-1 "Press F12",'
         ' open-drive-2 "Press F11", open-drive-3 "Press F10", open-drive-4 "Press F9",'
         ' open-drive-5 "Press F8"')

root = None


def setUpModule():
    global root
    root = Root(deb_path()).__enter__()


def tearDownModule():
    root.__exit__(None, None, None)


def window_notes(dorvo, kind, name, after=-1):
    """[(note, hwnd, {field: value})] of the trace's window notes."""
    found = []
    for note in dorvo.trace_file.notes(f"^window {kind} name={name} "):
        m = WINDOW_NOTE.match(note.text)
        if note.seq > after:
            found.append((note, m.group(3), dict(re.findall(r"(\w+)=(\S+)", m.group(4)))))
    return found


def door_strings(dorvo, after=-1):
    return [c.string() for c in dorvo.trace_file.calls("mciSendStringA", after=after)]


def centred(fields, size, screen):
    """The window of the note's fields is in the middle of the screen."""
    x, y = int(fields["x"]), int(fields["y"])
    return (abs(x - (screen[0] - size[0]) // 2) <= 1 and abs(y - (screen[1] - size[1]) // 2) <= 1
            and (int(fields["width"]), int(fields["height"])) == size)


def alpha_seen(shot, desktop, x, y):
    """The notification's alpha as a screenshot shows it, from its flat grey
    over the desktop: two 8x8 patches of the picture, red channel (the
    desktop is blue, so red has the most contrast), 0 to 255."""
    ratios = []
    for px, py in ((36, 56), (176, 166)):
        for j in range(8):
            for i in range(8):
                bg = desktop.pixel(x + px + i, y + py + j)[0]
                seen = shot.pixel(x + px + i, y + py + j)[0]
                if abs(GREY - bg) > 60:
                    ratios.append((seen - bg) / (GREY - bg))
    return 255 * sum(ratios) / len(ratios)


def bind_outcome(dorvo):
    """The trace's word on the portal's shortcuts, once there is one."""
    return dorvo.trace_file.notes("^keys from (the desktop portal|X): ")


class GnomeCase(unittest.TestCase):
    """One GNOME session and one program for the cases of a class."""

    NAME = None

    @classmethod
    def setUpClass(cls):
        cls.out = out_dir("gnome", cls.NAME)
        began = time.monotonic()
        cls.s = GnomeSession(root, cls.out).start()
        try:
            cls.drives = make_drives(root, DRIVES)
            cls.dorvo = cls.s.start_dorvo({"DORVO_DRIVES": cls.drives})
            cls.after_start()
        except BaseException:
            cls.s.stop()  # tearDownClass does not run after a failed setUpClass
            raise
        print(f"\n  [gnome {cls.NAME}] shell up in {cls.s.start_seconds:.1f} s, set up in"
              f" {time.monotonic() - began:.1f} s; outputs in {cls.out}", file=sys.stderr)

    @classmethod
    def after_start(cls):
        pass

    @classmethod
    def tearDownClass(cls):
        cls.s.stop()

    def shot(self, name):
        return self.s.screenshot(name)

    def press_and_wait(self, key, letter):
        """Types key; returns the trace line after which it was typed, once
        the program has sent the door string of drive letter."""
        after = len(self.dorvo.trace_file.lines()) - 1
        self.s.key(key)
        # The hotkeys write the letter in lower case, the menu in upper.
        wanted = f"set drive{letter} door open"
        wait_for(lambda: [c for c in door_strings(self.dorvo, after) if c.lower() == wanted], 60,
                 f"{key} to send {wanted!r}")
        return after

    def check_notification(self, after):
        """The notification after trace line after: shown centred, seen on
        screen holding at alpha 200 over the desktop, gone after its fade
        (10 up to 200 and down to 10, as the trace gives it)."""
        shown = wait_for(lambda: window_notes(self.dorvo, "shown", "Form1", after), 60,
                         "the notification's window")
        note, hwnd, fields = shown[0]
        self.assertTrue(centred(fields, NOTIFICATION, self.s.size), f"centred: {fields}")
        x, y = int(fields["x"]), int(fields["y"])
        desktop = self.s.desktop

        def destroyed():
            return [n for n, h, _ in window_notes(self.dorvo, "destroyed", "Form1", after)
                    if h == hwnd]
        # Screenshots while it is up; each is kept with the alpha it shows.
        seen = []
        deadline = time.monotonic() + 60
        while not destroyed() and time.monotonic() < deadline:
            path = self.shot("notification")
            seen.append((path, alpha_seen(Picture(path), desktop, x, y)))
        held = [(p, a) for p, a in seen if abs(a - HOLD) <= 25]
        self.assertTrue(held, f"a screenshot shows the notification at alpha {HOLD}: {seen}")
        # Where it shows: the picture's rounded box inside the centred window.
        box = Picture(held[0][0]).changed_box(desktop, (x, y, *NOTIFICATION))
        px, py, px1, py1 = PICTURE
        self.assertIsNotNone(box)
        self.assertTrue(all(abs(a - b) <= 3 for a, b in zip(box, (x + px, y + py, px1 - px,
                                                                 py1 - py))),
                        f"{held[0][0]}: the picture at {box}, its window at {(x, y)}")
        alphas = [c.arg(2) for c in self.dorvo.trace_file.calls("SetLayeredWindowAttributes",
                                                                 after=after)
                  if c.args[0] == hwnd and c.seq < destroyed()[0].seq]
        self.assertEqual(alphas, FADE, "faded in, held and faded out")
        gone = Picture(self.shot("notification-gone"))
        self.assertIsNone(gone.changed_box(desktop, (x, y, *NOTIFICATION)),
                          "the notification leaves nothing behind")


class FirstStartTest(GnomeCase):
    """A fresh home: the tray, the shortcut window, F12 and F11, Exit."""

    NAME = "first-start"

    @classmethod
    def after_start(cls):
        # The splash, seen while the trace says it is up.
        cls.splash_shots = []
        shown = wait_for(lambda: window_notes(cls.dorvo, "shown", "Startup"), 60, "the splash")
        deadline = time.monotonic() + 60
        while not window_notes(cls.dorvo, "hidden", "Startup") and time.monotonic() < deadline:
            cls.splash_shots.append(cls.s.screenshot("splash"))
        cls.splash_note = shown[0]
        # Whatever the portal does with the first bind (a window, an answer),
        # it does before the cases.
        cls.dialog = wait_for(lambda: bind_outcome(cls.dorvo) or cls.s.shortcut_dialog(), 120,
                              "the portal's answer or its window")
        if isinstance(cls.dialog, list):
            cls.dialog = None
        cls.icon = None

    def icon_box(self):
        if type(self).icon is None:
            type(self).icon = self.s.icon_box()
        return type(self).icon

    def open_menu(self):
        return self.s.open_menu(self.icon_box(), self.dorvo)

    def test_1_splash(self):
        note, _, fields = self.splash_note
        self.assertTrue(centred(fields, SPLASH, self.s.size), f"centred: {fields}")
        x, y = int(fields["x"]), int(fields["y"])
        showing = [p for p in self.splash_shots
                   if Picture(p).count_changed(self.s.desktop, (x, y, *SPLASH))
                   > SPLASH[0] * SPLASH[1] // 2]
        self.assertTrue(showing, f"a screenshot shows the splash: {self.splash_shots}")

    def test_2_icon_is_seen(self):
        box = self.icon_box()
        x, y, w, h = box
        self.assertGreaterEqual(min(w, h), 8, f"an icon of some size at {box}")
        self.assertLessEqual(y + h, self.s.bar_height(self.s.desktop), "in the top bar")
        # It stands out from the bar: pixels far from the bar's own colour.
        bar = self.s.desktop.pixel(x, y)
        shot = Picture(self.shot("icon-seen"))
        standing_out = [p for p in shot.pixels(box) if max(abs(a - b) for a, b in zip(p, bar))
                        > 100]
        self.assertGreaterEqual(len(standing_out), w * h // 8, f"{shot.path}: the icon at {box}")

    def row_change(self, first, second, pattern):
        """Pixels in which the row of the item whose text matches pattern
        differs between two showings of the menu (placed by their boxes)."""
        a, b = Picture(first.shot), Picture(second.shot)
        (ax, ay, aw, _), (bx, by, bw, _) = first.box, second.box
        _, (_, ly, _, lh) = first.line(pattern)
        row = ly + lh // 2 - ay
        differing = 0
        for dy in range(-12, 13):
            for dx in range(2, min(aw, bw) - 2):
                p, q = a.pixel(ax + dx, ay + row + dy), b.pixel(bx + dx, by + row + dy)
                if max(abs(i - j) for i, j in zip(p, q)) > 40:
                    differing += 1
        return differing

    def test_3_menu_shows_drives_and_exit(self):
        menu = self.open_menu()
        try:
            for _, label in LABELS:
                self.assertIsNotNone(menu.line(label), f"{menu.shot}: {label} in {menu.texts()}")
            self.assertIsNotNone(menu.line(EXIT), f"{menu.shot}: Exit in {menu.texts()}")
            order = [menu.line(p)[1][1] for p in (LABELS[0][1], LABELS[1][1], EXIT)]
            self.assertEqual(order, sorted(order), "D, E, then Exit")
        finally:
            self.s.close_menu(menu)

    def test_4_choosing_a_drive_sends_its_door_and_checks_it(self):
        first = self.open_menu()
        after = len(self.dorvo.trace_file.lines()) - 1
        self.s.choose(first, LABELS[0][1])
        wait_for(lambda: "set DriveD door open" in door_strings(self.dorvo, after), 60,
                 "the door string of D:")
        # The notification comes and goes before the next look at the menu.
        wait_for(lambda: window_notes(self.dorvo, "destroyed", "Form1", after), 60,
                 "the notification to end")
        second = self.open_menu()
        try:
            self.assertGreater(self.row_change(first, second, LABELS[0][1]), 20,
                               f"{second.shot}: D's row shows a mark it lacked in {first.shot}")
            self.assertLessEqual(self.row_change(first, second, LABELS[1][1]), 10,
                                 f"{second.shot}: E's row as it was in {first.shot}")
        finally:
            self.s.close_menu(second)

    def test_5_shortcut_window_then_f12_and_f11(self):
        self.assertIsNotNone(self.dialog, "GNOME's Add Keyboard Shortcuts window came"
                             f" (the portal said {bind_outcome(self.dorvo)})")
        _, button = self.dialog
        x, y, w, h = button
        self.s.left_click(x + w // 2, y + h // 2, lights=button)
        self.s.park()
        outcome = wait_for(lambda: bind_outcome(self.dorvo), 120, "the portal's answer")
        self.assertIn("keys from the desktop portal", outcome[0].text)
        self.assertIsNone(self.s.shortcut_dialog(), "the window is gone")
        # F12: the highest drive, E:; F11: the next, D:.
        after = self.press_and_wait("F12", "e")
        self.check_notification(after)
        after = self.press_and_wait("F11", "d")
        self.check_notification(after)

    def test_6_exit_ends_the_program_and_its_icon(self):
        self.s.choose(self.open_menu(), EXIT)
        wait_for(lambda: not self.dorvo.alive(), 60, "the program to end")
        self.assertEqual(self.dorvo.process.returncode, 0)
        self.assertTrue(self.dorvo.trace_file.notes("^program ended$"))
        self.s.icon_gone()
        self.assertEqual(self.dorvo.stderr().splitlines(), [BOUND],
                         "no standard error but the keys bound")


class SecondStartTest(GnomeCase):
    """The same home, a new session: the keys bind with no window."""

    NAME = "second-start"

    def test_binds_with_no_window_and_f12_opens(self):
        # A window would hold the bind until answered: whichever comes first.
        outcome = wait_for(lambda: bind_outcome(self.dorvo) or self.s.shortcut_dialog(), 120,
                           "the portal's answer or its window")
        self.assertIsInstance(outcome, list, f"no Add Keyboard Shortcuts window: {outcome}")
        self.assertIn("keys from the desktop portal", outcome[0].text)
        self.assertIsNone(self.s.shortcut_dialog(), "no Add Keyboard Shortcuts window")
        after = self.press_and_wait("F12", "e")
        wait_for(lambda: window_notes(self.dorvo, "shown", "Form1", after), 60,
                 "the notification")
        self.assertEqual(self.dorvo.stderr().splitlines(), [BOUND])


if __name__ == "__main__":
    unittest.main()
