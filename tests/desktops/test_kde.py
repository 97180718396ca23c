"""Dorvo in KDE Plasma 6.3 (KWin on Wayland, plasmashell on Xwayland): the
tray cases (tray_cases.py) and the global shortcuts through KDE's desktop
portal, in one Debian 13 root:

  test_3_keys_first_start    the first Dorvo of the home: F12 and F11 open
                             E and D; kglobalshortcutsrc holds one entry
  test_6_keys_second_start   a second Dorvo in the same session: F12 still
                             works, and there is still one entry
  test_7_keys_new_session    KDE started again with the same home: the same

Keys are pressed through KWin's fake input, as a keyboard would.

    cd tests/desktops && /usr/bin/python3 -m unittest test_kde -v
"""

import configparser
import os
import re
import shutil
import unittest

from kde import KdeSession
from session import wait_for
from tray_cases import TrayCases

SCREEN = (1280, 800)
SHORTCUTS = "/home/desk/.config/kglobalshortcutsrc"


def count(dorvo, text):
    return sum(1 for ln in dorvo.trace() if text in ln)


def dorvo_entries(root):
    """The groups of ~/.config/kglobalshortcutsrc that hold Dorvo's
    shortcuts (those with its first shortcut's id)."""
    path = root.host_path(SHORTCUTS)
    if not os.path.exists(path):
        return []
    config = configparser.RawConfigParser(strict=False, interpolation=None)
    config.optionxform = str
    config.read(path, encoding="utf-8")
    return [name for name in config.sections() if config.has_option(name, "open-drive-1")]


class KdeTest(TrayCases, unittest.TestCase):
    # The keys the portal bound, said once.
    EXPECTED_STDERR = ('dorvo: the desktop portal bound the hotkeys: open-drive-1 "F12", '
                       'open-drive-2 "F11", open-drive-3 "F10", open-drive-4 "F9", '
                       'open-drive-5 "F8"',)

    @classmethod
    def setUpClass(cls):
        cls.start_session("kde", KdeSession)

    def check_keys(self, dorvo, what):
        """F12 opens E, the highest letter, and F11 D, once the portal has
        bound the keys; the notification shows centred on the screen."""
        answers = ("Note keys from the desktop portal", "Note keys from X")
        wait_for(lambda: [ln for ln in dorvo.trace() if ln.split(":", 1)[-1].startswith(answers)],
                 60, f"{what}: the portal's answer")
        answer = [ln for ln in dorvo.trace() if ln.split(":", 1)[-1].startswith(answers)]
        self.assertIn("Note keys from the desktop portal", answer[0], f"{what}: bound")
        # One notification shows at a time: F12's comes once none shows.
        wait_for(lambda: count(dorvo, "Note window shown name=Form1")
                 == count(dorvo, "Note window hidden name=Form1"), 30,
                 f"{what}: no notification on the screen")
        for key, letter in (("F12", "e"), ("F11", "d")):
            done = len(dorvo.trace())
            self.desk.key(key)
            door = f'Call mciSendStringA("set Drive{letter} door open"'
            wait_for(lambda: [ln for ln in dorvo.trace()[done:] if door in ln], 30,
                     f"{what}: {key} opens {letter.upper()}")
            if key != "F12":
                continue  # F11 comes while F12's notification still shows
            shown = wait_for(lambda: [ln for ln in dorvo.trace()[done:]
                                      if "Note window shown name=Form1" in ln], 30,
                             f"{what}: the notification of {key}")[0]
            self.desk.capture("0x" + re.search(r" xid=([0-9a-f]+)", shown).group(1),
                              f"notification-{what}")
            x, y, w, h = (int(v) for v in re.search(
                r" x=(-?\d+) y=(-?\d+) width=(\d+) height=(\d+)", shown).groups())
            self.assertLessEqual(abs(2 * x + w - SCREEN[0]), 1, f"{what}: centred: {shown}")
            self.assertLessEqual(abs(2 * y + h - SCREEN[1]), 1, f"{what}: centred: {shown}")

    def check_one_entry(self, what):
        entries = wait_for(lambda: dorvo_entries(self.root), 30,
                           f"{what}: Dorvo's shortcuts in kglobalshortcutsrc")
        shutil.copy(self.root.host_path(SHORTCUTS), os.path.join(self.out,
                                                                 f"kglobalshortcutsrc-{what}"))
        self.assertEqual(len(entries), 1, f"{what}: one Dorvo entry: {entries}")

    def check_start(self, dorvo, what):
        with self.subTest("F12 and F11"):
            self.check_keys(dorvo, what)
        with self.subTest("one entry in kglobalshortcutsrc"):
            self.check_one_entry(what)

    def test_3_keys_first_start(self):
        self.check_start(self.dorvo, "first-start")

    def test_6_keys_second_start(self):
        self.dorvo.stop()
        second = self.desk.start_dorvo()
        try:
            self.check_start(second, "second-start")
        finally:
            second.stop()

    def test_7_keys_new_session(self):
        self.dorvo.stop()
        self.desk.stop()
        self.desk.start()
        third = self.desk.start_dorvo()
        try:
            self.check_start(third, "new-session")
        finally:
            third.stop()


if __name__ == "__main__":
    unittest.main()
