"""The tray icon, the drive menu, the door commands and Exit, seen from
outside the running program."""

import os
import re
import unittest

from common import EXE, PREFIX
from wine_session import WineSession, new_workdir

# Wine's menu trace: 'set_menu_item_info to: { ID=0x3ec, Text=L"My Music (D:)" }',
# and 'fType=sep' for a separator, whose text is not kept.
MENU_ITEM = re.compile(
    r'^[\d.]+:([0-9a-f]+):.*set_menu_item_info to: \{ ID=0x([0-9a-f]+), (?:Text=L"([^"]*)"|fType=(sep))')


class TrayTest(unittest.TestCase):
    def test_icon_menu_door_commands_and_exit(self):
        out = new_workdir("tray")
        drives = {"d": "MY MUSIC", "e": None}
        with WineSession(EXE, PREFIX, drives, out,
                         debug="+timestamp,+pid,+relay,+menu,+tooltips").start() as s:
            add = s.calls("shell32.Shell_NotifyIconA")[0]
            self.assertEqual(add.arg(0), 0, "the first shell call adds the icon")
            s.wait_for(lambda: any('add text L"Dorvo (Right Click)"' in line
                                   for line in s.lines()), 20, "the icon's tip")

            s.right_click_tray()
            s.wait_for(lambda: s.menu_shown(1), 30, "the menu")
            track = s.calls("user32.TrackPopupMenu")[0]
            self.assertEqual(track.arg(1), 0x180)
            s.screenshot(os.path.join(out, "menu.png"))
            pid = s.program_pid()
            items = [(int(i, 16), text or sep) for p, i, text, sep in
                     (MENU_ITEM.search(line).groups() for line in s.lines()
                      if MENU_ITEM.search(line))
                     if p == pid and 1000 <= int(i, 16) <= 1029]
            self.assertEqual(items[:4], [(1004, "My Music (D:)"), (1005, "No Disc (E:)"),
                                     (1001, "sep"), (1000, "E&xit")])

            def tray_commands():
                return [c for c in s.mci() if "DriveD" in c or c.startswith("open D:")]

            s.key("Down", "Return")  # the first drive: My Music (D:)
            s.wait_for(lambda: len(tray_commands()) >= 2, 20, "the open commands")
            self.assertEqual(tray_commands(), ["open D: type cdaudio alias DriveD wait",
                                               "set DriveD door open"])

            s.right_click_tray()
            s.wait_for(lambda: s.menu_shown(2), 30, "the menu")
            checked = [line for line in s.lines() if "ID=0x3ec" in line and "check" in line]
            self.assertTrue(checked, "the opened drive's item is checked")
            s.key("Down", "Return")
            s.wait_for(lambda: len(tray_commands()) >= 4, 20, "the close commands")
            self.assertEqual(tray_commands()[2:], ["set DriveD door closed", "close DriveD"])

            s.right_click_tray()
            s.wait_for(lambda: s.menu_shown(3), 30, "the menu")
            s.key("Up", "Return")  # the last item: Exit
            s.wait_for(lambda: len(s.calls("shell32.Shell_NotifyIconA")) >= 2, 20,
                       "the icon's removal")
            self.assertEqual(s.calls("shell32.Shell_NotifyIconA")[1].arg(0), 2)
            s.wait_for(lambda: s.program_running() is None, 20, "the process to end")
            self.assertEqual(len(tray_commands()), 4, "Exit sends no door command")


if __name__ == "__main__":
    unittest.main()
