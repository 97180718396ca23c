"""The 64-bit Windows program under Wine in the guest, as the desktop's user:
Wine's D: is the real drive /dev/sr0 (wine_prefix.py maps it), and choosing
D in the program's menu must move the tray, as QEMU reports it. Wine takes
minutes to start under TCG: the waits are long."""

import os
import sys
import time
import unittest

import guest_desktop as g
import wine_prefix
from guest_desktop import ROOT, wait_for

sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from wine_session import WineSession  # noqa: E402

EXE = os.path.join(ROOT, "build", "win64", "dorvo.exe")


class SlowWine(WineSession):
    START_TIMEOUT = 900


def prefix():
    """The prefix the host made, once it is ready."""
    base = wine_prefix.folder(g.OUT)
    state = wait_for(lambda: [n for n in ("ready", "failed") if os.path.exists(
        os.path.join(base, n))], 900, "the host to make the Wine prefix")[0]
    with open(os.path.join(base, state)) as f:
        text = f.read().strip()
    if state == "failed":
        raise AssertionError(f"the host could not make the Wine prefix: {text}")
    return text


class WineOnARealDrive(unittest.TestCase):
    def test_choosing_d_moves_the_tray(self):
        began = time.monotonic()
        g.reset_drives()
        # Wine's door request is the kernel's plain CDROMEJECT, which udev's
        # lock on a drive with a disc stops without an error (the door stays
        # shut and the command answers 0): the Windows program cannot let go
        # of a Linux lock, so the door is freed first, as on Windows.
        g.unlock("d")
        out = g.case_dir("wine")
        mark = g.monitor().last_seq()
        with SlowWine(EXE, prefix(), None, out, debug="+timestamp,+pid,+relay,+menu",
                      user=g.USER).start() as s:
            try:
                s.right_click_tray()
                s.wait_for(lambda: s.menu_shown(1), 300, "the menu")
                self.assertEqual(s.menu_items()[0], (1004, "My Music (D:)"),
                                 "the label read from the disc in /dev/sr0")
                s.key("Down", "Return")
                wait_for(lambda: [e for e in g.monitor().tray_events(mark, g.DRIVES["d"][0])
                                  if e[2]], 300, "ide0-cd0's tray to open")
                self.assertEqual([c for c in s.mci() if "DriveD" in c or c.startswith("open D:")][:2],
                                 ["open D: type cdaudio alias DriveD wait", "set DriveD door open"])
            finally:
                s.screenshot(os.path.join(out, "desktop.png"))
                g.report_tray_events(mark, time.monotonic() - began)


if __name__ == "__main__":
    unittest.main()
