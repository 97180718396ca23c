"""The tray cases every desktop runs, as a mixin of unittest.TestCase classes
that give `desk` (a started session) and `dorvo` (started in it, with the
splash's capture in `splash`). Run in name order, in one session:

  test_1_icon       the icon stands out from the panel
  test_1_splash     the splash showed at start, centred
  test_2_menu       right-click: the drive menu; choosing My Music (D:)
                    sends its door string; the next menu has its check mark
  (the desktop's own cases, numbered 3, such as the keys: KeysThroughX
  for the desktops on X)
  test_4_exit       Exit ends the program and the icon leaves the panel
  test_5_stderr     nothing on standard error a user would not expect (the
                    class's EXPECTED_STDERR: patterns of whole lines)

Menus are found as they are seen: a new override-redirect X window that
reads "Exit" (tesseract); items are chosen by a pointer click on the line
that reads their label.
"""

import re
import time

from root import Root
from session import (Picture, deb_path, distance, ink, out_dir, read_lines, wait_for,
                     wait_lines)

LABELS = {"d": "mymusicd", "e": "nodisce", "exit": "exit"}  # menu lines, letters only
STANDS_OUT = 25  # pixels of the icon far from the panel's colour


def letters(text):
    return re.sub(r"[^a-z0-9]", "", text.lower())


def splash_capture(desk, dorvo):
    """The trace's note of the splash and, for whoever looks at the results,
    a capture of it once drawn (None if it was gone before one was made)."""
    shown = wait_lines(dorvo, "Note window shown name=Startup", 60, "the splash")[0]
    xid = "0x" + re.search(r" xid=([0-9a-f]+)", shown).group(1)

    def drawn():
        if any("Note window hidden name=Startup" in ln for ln in dorvo.trace()):
            return "gone"
        path = desk.capture(xid, "splash", keep=False)
        if path is None:
            return None
        pixels = Picture(path).pixels()
        commonest = max(set(pixels), key=pixels.count)
        return path if pixels.count(commonest) < len(pixels) * 0.9 else None
    seen = wait_for(drawn, 30, "the splash drawn", poll=0.2)
    # The look that found it drawn is kept (the splash may be gone by a next one).
    return (desk.shots.place(seen, "splash") if seen != "gone" else None), shown


class TrayCases:
    desk = dorvo = splash = None
    EXPECTED_STDERR = ()  # patterns of the lines the desktop makes the program say

    @classmethod
    def start_session(cls, name, make_session):
        """The class's root, session (make_session(root, out)) and Dorvo,
        each ended after the class's cases; the splash seen."""
        began = time.monotonic()
        cls.out = out_dir(name)
        cls.root = Root(deb_path(), own_network=True)
        cls.root.__enter__()
        cls.addClassCleanup(cls.root.__exit__, None, None, None)
        cls.desk = make_session(cls.root, cls.out)
        cls.addClassCleanup(lambda: cls.desk.stop())
        cls.desk.start()
        cls.dorvo = cls.desk.start_dorvo()
        cls.addClassCleanup(cls.dorvo.stop)
        cls.splash = splash_capture(cls.desk, cls.dorvo)
        print(f"\n  [{name}] set up in {time.monotonic() - began:.1f} s; outputs in {cls.out}",
              flush=True)

    # --- helpers ------------------------------------------------------------------
    def icon_in_capture(self, box):
        """A box on the screen as a box of the session's screenshots."""
        x, y, w, h = box
        px, py, _, _ = self.desk.panel_box((0, 0, 0, 0))
        return x - px, y - py, w, h

    def click_icon(self):
        x, y, w, h = self.desk.icon_box()
        self.desk.right_click(x + w // 2, y + h // 2)

    def open_menu(self, name):
        """Right-clicks the icon; the menu window, its capture and its lines
        of text (in the window's coordinates)."""
        before = {w.id for w in self.desk.windows() if w.viewable}
        self.click_icon()
        found, seen = [], {}
        clicks, began = 1, time.monotonic()

        def shown():
            nonlocal clicks
            for w in self.desk.windows():
                if (w.viewable and w.override and w.id not in before
                        and w.width * w.height >= 2000):
                    # A menu may be mapped first and moved to its place
                    # after: it is taken once two looks find it in one place.
                    last, seen[w.id] = seen.get(w.id), w.box
                    if last != w.box:
                        continue
                    path = self.desk.capture(w.id, name, keep=False)
                    if path is None:
                        continue  # closed meanwhile
                    lines = read_lines(path)
                    if any(LABELS["exit"] in letters(text) for text, _ in lines):
                        found[:] = [w, self.desk.capture(w.id, name), lines]
                        return True
                    found[:] = [None, path, lines]
            # No new window at all: the panel closed its menu as it opened
            # it (LXQt's did once in a loaded run, with the program's answer
            # given), or took no notice of the click (Cinnamon's applet, in
            # its first seconds, often neither calls the item nor opens a
            # menu). A person clicks again, every 10 s for a minute.
            if not found and clicks < 6 and time.monotonic() - began > 10 * clicks:
                print(f"\n  [{name}] no menu {10 * clicks} s after the first right-click:"
                      f" clicked again", flush=True)
                clicks += 1
                self.click_icon()
            return False
        try:
            wait_for(shown, 75, "a menu with Exit", poll=1)
        except AssertionError:
            self.desk.screenshot(f"{name}-not-shown")
            self.desk.key("Escape")  # whatever opened instead
            seen = found[2] if found else "no new window"
            self.fail(f"no menu with Exit after a right-click on the icon; read: {seen}"
                      f" ({found[1] if found else ''})")
        return found

    def line(self, lines, label):
        for text, box in lines:
            if LABELS[label] in letters(text):  # after what a tick or icon reads as
                return box
        self.fail(f"no line {LABELS[label]!r} in the menu: {[t for t, _ in lines]}")

    def choose(self, window, path, lines, label):
        """Points at an item, waits until the menu shows it highlighted (as
        a person waits to see it), and clicks it."""
        x, y, w, h = self.line(lines, label)
        shown = Picture(path)
        row = self.row(lines, label, shown.width)
        nudge, at = [0], [None]

        def highlighted():
            now = [v for v in self.desk.windows() if v.id == window.id and v.viewable]
            if not now:
                return False
            at[0] = now[0].x + x + w // 2, now[0].y + y + h // 2  # where the item is now
            nudge[0] = 1 - nudge[0]  # a hand never holds the pointer quite still
            self.desk.move(at[0][0] + nudge[0], at[0][1])
            shot = self.desk.capture(window.id, f"{label}-pointed", keep=False)
            if shot is None:
                return False
            now = Picture(shot)
            return (now.width, now.height) == (shown.width, shown.height) and sum(
                1 for a, b in zip(shown.pixels(row), now.pixels(row)) if distance(a, b) > 60) > 30
        wait_for(highlighted, 30, f"the menu to highlight {LABELS[label]!r}", poll=0.5)
        self.desk.left_click(*at[0])
        wait_for(lambda: not any(w.id == window.id and w.viewable for w in self.desk.windows()),
                 30, "the menu to close", poll=0.5)

    def row(self, lines, label, width):
        """An item's row across the menu: its label and its check mark (a
        tick, a box, or another picture beside the label)."""
        x, y, w, h = self.line(lines, label)
        return 0, max(0, y - 3), width, h + 6

    # --- cases --------------------------------------------------------------------
    def test_1_icon(self):
        box = self.desk.icon_box()
        shot = Picture(self.desk.screenshot("icon"))
        inside = self.icon_in_capture(box)
        panel = self.desk.panel_colour()
        seen = ink(shot, inside, panel)
        self.assertGreaterEqual(seen, STANDS_OUT,
                                f"{shot.path}: the icon at {box} has only {seen} pixels that "
                                f"stand out from the panel's colour {panel}")

    def test_1_splash(self):
        """The splash showed at start, centred on the screen."""
        path, note = self.splash
        x, y, w, h = (int(v) for v in re.search(
            r" x=(-?\d+) y=(-?\d+) width=(\d+) height=(\d+)", note).groups())
        self.assertGreater(w * h, 0, note)
        self.assertLessEqual(abs(2 * x + w - self.desk.width), 1, f"centred: {note} ({path})")
        self.assertLessEqual(abs(2 * y + h - self.desk.height), 1, f"centred: {note} ({path})")

    def test_2_menu(self):
        window, path, lines = self.open_menu("menu-1")
        texts = [letters(t) for t, _ in lines]
        for label in ("d", "e", "exit"):
            self.assertTrue(any(LABELS[label] in t for t in texts),
                            f"{path}: {LABELS[label]!r} in {texts}")
        self.choose(window, path, lines, "d")
        wait_lines(self.dorvo, 'Call mciSendStringA("set DriveD door open"', 30,
                   "D's door string")

        window2, path2, lines2 = self.open_menu("menu-2")
        try:
            first, second = Picture(path), Picture(path2)
            self.assertEqual((first.width, first.height), (second.width, second.height),
                             f"{path2}: the same menu")
            changed = {}
            for label in ("d", "e"):
                row = self.row(lines2, label, second.width)
                changed[label] = sum(1 for a, b in zip(first.pixels(row), second.pixels(row))
                                     if distance(a, b) > 60)
            self.assertGreater(changed["d"], 15,
                               f"{path2}: My Music (D:) looks checked now {changed}")
            self.assertLess(changed["e"], changed["d"] // 3,
                            f"{path2}: No Disc (E:) looks as before {changed}")
        finally:
            self.desk.key("Escape")
            wait_for(lambda: not any(w.id == window2.id and w.viewable
                                     for w in self.desk.windows()),
                     30, "the menu to close", poll=0.5)

    def test_4_exit(self):
        try:
            box = self.desk.icon_box()
            window, path, lines = self.open_menu("menu-exit")
            self.choose(window, path, lines, "exit")
            code = self.dorvo.wait_exit(30)
            self.assertEqual(code, 0, "the exit status after Exit")
            wait_for(lambda: self.desk.icon_present(box) is None, 30,
                     "the icon to leave the panel", poll=1)
        finally:
            self.dorvo.stop()

    def test_5_stderr(self):
        lines = self.dorvo.stderr().splitlines()
        unexpected = [ln for ln in lines
                      if not any(re.fullmatch(p, ln) for p in self.EXPECTED_STDERR)]
        self.assertEqual(unexpected, [], f"standard error: {lines}")


# --- the keys on X, and the notification they bring -------------------------------------
NOTIFICATION = (293, 267)  # the notification window's size
PICTURE = (10, 18, 218, 213)  # its rounded picture: left, top, right, bottom in the window
GREY = 212  # the picture's flat grey, as drawn at alpha 255
HOLD = 200  # the notification's alpha while it holds
# Points of the window that show the desktop through it: the picture's
# cut corners and the window's margins.
OUTSIDE = ((12, 20), (215, 20), (12, 210), (215, 210), (3, 3), (250, 100), (113, 240))
# Points in the picture's flat grey, clear of the glyph: where its alpha is
# read, as 8x8 patches.
FLAT = ((36, 56), (176, 166))


def alpha_seen(shot, empty, x, y):
    """The notification's alpha as a screenshot shows it (0 to 255) from
    its flat grey over the desktop's backdrop, with the window at (x, y):
    red channel, the backdrop's red being far from the grey's."""
    ratios = []
    for px, py in FLAT:
        for j in range(8):
            for i in range(8):
                bg = empty.pixel(x + px + i, y + py + j)[0]
                seen = shot.pixel(x + px + i, y + py + j)[0]
                if abs(GREY - bg) > 60:
                    ratios.append((seen - bg) / (GREY - bg))
    return 255 * sum(ratios) / len(ratios) if ratios else None


class KeysThroughX:
    """F12 and F11 typed through the X server (XTEST), as a keyboard's
    keys: F12 opens E, the highest letter, and F11 D; F12's notification
    shows centred on the screen with its picture's corners cut (the
    desktop shows through them), translucent (alpha 200) where the
    desktop's window manager composites (the session's COMPOSITED), else
    opaque."""

    def press(self, key, letter):
        """Types key; the trace's length before, once the program has sent
        the door string of drive letter."""
        done = len(self.dorvo.trace())
        self.desk.key(key)
        door = f'Call mciSendStringA("set Drive{letter} door open"'
        wait_for(lambda: [ln for ln in self.dorvo.trace()[done:] if door in ln], 30,
                 f"{key} to open {letter.upper()}")
        return done

    def notification_shots(self, done):
        """The notification's note after trace line done, and screenshots
        taken while it is on the screen."""
        shown = wait_for(lambda: [ln for ln in self.dorvo.trace()[done:]
                                  if "Note window shown name=Form1" in ln], 30,
                         "the notification")[0]
        hwnd = re.search(r" hwnd=(\w+)", shown).group(1)
        shots = []
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not [
                ln for ln in self.dorvo.trace()[done:]
                if "Note window destroyed name=Form1" in ln and f"hwnd={hwnd}" in ln]:
            shots.append(self.desk.screenshot("notification"))
        return shown, shots

    def test_3_keys(self):
        wait_lines(self.dorvo, "Note event loop running", 60, "the program's start")
        expected = HOLD if self.desk.COMPOSITED else 255

        def count(text):
            return sum(1 for ln in self.dorvo.trace() if text in ln)
        # One notification shows at a time (an earlier case's may be up).
        wait_for(lambda: count("Note window shown name=Form1")
                 == count("Note window destroyed name=Form1"), 30, "no notification up")
        for attempt in range(3):
            shown, shots = self.notification_shots(self.press("F12", "e"))
            x, y, w, h = (int(v) for v in re.search(
                r" x=(-?\d+) y=(-?\d+) width=(\d+) height=(\d+)", shown).groups())
            seen = [(path, alpha_seen(Picture(path), self.desk.empty, x, y)) for path in shots]
            held = [(p, a) for p, a in seen if a is not None and abs(a - expected) <= 25]
            if held:
                break  # else the machine was too slow to look during the hold
        self.assertTrue(held, f"a screenshot shows the notification at alpha {expected}: {seen}")
        path = held[0][0]
        shot, empty = Picture(path), self.desk.empty
        self.assertEqual((w, h), NOTIFICATION, shown)
        # Where it shows: the picture's box, centred, as the screen has it
        # (a window manager may move a window from where the program put it).
        box = shot.changed_box(empty, (x - 50, y - 50, w + 100, h + 100))
        left, top, right, bottom = PICTURE
        sx, sy = (self.desk.width - w) // 2, (self.desk.height - h) // 2
        wanted = (sx + left, sy + top, right - left, bottom - top)
        self.assertIsNotNone(box, f"{path}: the notification on the screen")
        self.assertTrue(all(abs(a - b) <= 3 for a, b in zip(box, wanted)),
                        f"{path}: the picture at {box}, centred it is at {wanted}")
        for px, py in OUTSIDE:
            a, b = shot.pixel(sx + px, sy + py), empty.pixel(sx + px, sy + py)
            self.assertLessEqual(distance(a, b), 24, f"{path}: the desktop shows at ({px}, {py})"
                                 f" of the notification: {a}, before {b}")
        self.press("F11", "d")
        self.desk.screenshot("after-keys")
