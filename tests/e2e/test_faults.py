"""The program under failing services: a multimedia layer that fails every
door command, and a shell that will not take the tray icon.

How the faults are made under Wine 8:
- MCI: the CD audio driver (mcicda.dll) is disabled for the program with
  WINEDLLOVERRIDES=mcicda=d, so the driver cannot be loaded and every
  command fails: "open D: type cdaudio ..." and "close DriveD" return 263
  (the device is not open or not recognized), "set DriveD door ..." 281.
  Neither a drive whose folder is missing nor pointing the CDAudio entry of
  HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\MCI32 at a missing
  DLL makes any command fail: both still return 0.
- Shell: Wine 8's explorer always makes a tray window (Shell_TrayWnd) for a
  desktop, and it has no setting to leave it out; without explorer there
  is no desktop and no window can be made at all. So helpers/refusing_shell.c
  plays the tray: a topmost window of the tray's class, which
  Shell_NotifyIcon finds before Wine's, answering every request with FALSE.
  It starts the program itself, after its window exists.
"""

import os
import unittest

from common import EXE, PREFIX, build_helper
from wine_session import WineSession, new_workdir

NIM_ADD = 0
SW_HIDE = 0


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class FaultsTest(unittest.TestCase):
    def test_every_mci_command_failing(self):
        out = new_workdir("faults-mci")
        overrides = {"WINEDLLOVERRIDES": "winemenubuilder.exe=d;mcicda=d"}
        with WineSession(EXE, PREFIX, {"d": "MY MUSIC"}, out, extra_env=overrides,
                         debug="+timestamp,+pid,+relay,+menu").start() as s:
            pid = s.program_pid()

            def checked_d():
                # The drive item D: (id 1004) set with a check mark.
                return [line for line in s.lines() if line.split(":")[1:2] == [pid]
                        and "set_menu_item_info to: { ID=0x3ec" in line and "State=check" in line]

            def choose_d(menus):
                s.right_click_tray()
                s.wait_for(lambda: s.menu_shown(menus), 20, "the menu")
                s.key("Down", "Return")
                s.wait_for(lambda: len(s.results("user32.DestroyMenu")) >= menus, 30,
                           "the menu's end")

            choose_d(1)
            s.wait_for(lambda: [r for _, r in s.results("winmm.mciSendStringA")].count(None) == 0
                       and len(s.mci()) >= 2, 20, "the open commands to return")
            sent = s.results("winmm.mciSendStringA")
            self.assertEqual([c.text for c, _ in sent],
                             ["open D: type cdaudio alias DriveD wait", "set DriveD door open"])
            self.assertTrue(all(r != 0 for _, r in sent), f"every command fails: {sent}")

            # The notification shows all the same: a round region on a new window.
            s.wait_for(lambda: s.calls("user32.SetWindowRgn"), 30, "the notification's region")
            region = s.results("gdi32.CreateRoundRectRgn")[0]
            set_region = s.calls("user32.SetWindowRgn")[0]
            self.assertNotEqual(region[1], 0)
            self.assertEqual(set_region.arg(1), region[1])
            self.assertGreater(set_region.seq, s.calls("user32.DestroyMenu")[0].seq,
                               "the notification comes after the menu has gone")

            # The drive is believed open: the next menu shows it checked.
            self.assertEqual(checked_d(), [], "not checked before")
            choose_d(2)
            self.assertTrue(checked_d(), "checked on the second showing")
            s.wait_for(lambda: len(s.mci()) >= 4 and
                       [r for _, r in s.results("winmm.mciSendStringA")].count(None) == 0,
                       20, "the close commands to return")
            sent = s.results("winmm.mciSendStringA")
            self.assertEqual([c.text for c, _ in sent[2:]],
                             ["set DriveD door closed", "close DriveD"])
            self.assertTrue(all(r != 0 for _, r in sent), f"every command fails: {sent}")

            # And back: the third showing has no check mark.
            marks = len(checked_d())
            s.right_click_tray()
            s.wait_for(lambda: s.menu_shown(3), 20, "the third menu")
            self.assertEqual(len(checked_d()), marks, "the check mark is gone")
            s.key("Escape")
            s.wait_for(lambda: len(s.results("user32.DestroyMenu")) >= 3, 30, "the menu's end")

            self.assertEqual(s.calls("user32.MessageBoxA"), [], "no error report")
            self.assertIsNotNone(s.program_running(), "the program still runs")
            for call, result in sent:
                print(f"  {call.text!r} -> {result}")

    def test_shell_refusing_the_icon(self):
        out = new_workdir("faults-shell")
        shell = build_helper("refusing_shell", out)
        with WineSession(shell, PREFIX, {"d": None, "f": None}, out,
                         program_args=[windows_path(EXE)]).start() as s:
            lines = s.lines()
            window = [line.replace(",", "").split() for line in lines
                      if line.startswith("refusing-shell: window")]
            self.assertTrue(window, "the refusing shell made its window")
            # "refusing-shell: window H first of its class H N of its class"
            words = window[0]
            self.assertEqual(words[2], words[7], "its window comes first of the tray class")
            self.assertGreaterEqual(int(words[8]), 2, "Wine's own tray window exists too")

            add, result = s.results("shell32.Shell_NotifyIconA")[0]
            self.assertEqual(add.arg(0), NIM_ADD)
            s.wait_for(lambda: s.results("shell32.Shell_NotifyIconA")[0][1] is not None, 30,
                       "the add to return")
            self.assertEqual(s.results("shell32.Shell_NotifyIconA")[0][1], 0,
                             "Shell_NotifyIconA(NIM_ADD) fails")
            self.assertIn("refusing-shell: refused request 0", s.lines())

            # Start-up goes on: the splash is shown and hidden two seconds later.
            s.wait_for(lambda: s.calls("user32.ShowWindow"), 20, "the splash")
            splash = s.calls("user32.SetLayeredWindowAttributes")[0].arg(0)

            def splash_shows():
                return [c for c in s.calls("user32.ShowWindow") if c.arg(0) == splash]

            s.wait_for(lambda: len(splash_shows()) >= 2, 20, "the splash to hide")
            shown, hidden = splash_shows()[:2]
            self.assertEqual(hidden.arg(1), SW_HIDE)
            self.assertGreaterEqual(hidden.time - shown.time, 1.95)

            # The hotkey monitor is loaded: F12 opens the highest CD-ROM drive.
            s.hold_key_until("F12", lambda: "set Drivef door open" in s.mci(), 30,
                             "F12's door commands")
            self.assertEqual(s.mci()[:2], ["open f: type cdaudio alias Drivef wait",
                                           "set Drivef door open"])
            self.assertEqual(s.calls("user32.MessageBoxA"), [], "no error report")
            self.assertIsNotNone(s.program_running(), "the program still runs")


if __name__ == "__main__":
    unittest.main()
