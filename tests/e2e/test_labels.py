"""Disc labels that are awkward to show: an ampersand, the longest label a
CD volume can have, letters beyond ASCII and no label at all. The menu texts
are read from Wine's +menu trace, which shows each text as the program hands
it to the menu.

What Wine does with a folder-backed drive's .windows-label (checked with
GetVolumeInformationA/W on Wine 8): the file is read as UTF-8 and a final
line feed is dropped; the label reaches GetVolumeInformationA in the ANSI
code page (1252 here). A 32-character label comes back whole. Bytes that
are not UTF-8, such as Latin-1 "\\xC9T\\xC9", become U+FFFD, which code page
1252 has no letter for: GetVolumeInformationA returns "?T?".
"""

import unittest

from common import EXE, PREFIX
from wine_session import WineSession, new_workdir

LONGEST = "GREATEST HITS OF THE EIGHTIES 01"  # 32 characters

DRIVES = {
    "d": "R&B HITS",
    "e": LONGEST,
    "f": "ÉTÉ".encode("utf-8"),
    "g": b"\xc9T\xc9",  # Latin-1, which Wine does not read as such
    "h": "",            # a label file with nothing in it
    "i": None,          # no label file at all
}

EXPECTED = [
    (1004, "R&&b Hits (D:)"),  # the menu is given && so that it shows one & and no access key
    (1005, "Greatest Hits Of The Eighties 01 (E:)"),
    (1006, "Été (F:)"),
    (1007, "?t? (G:)"),
    (1008, "No Disc (H:)"),
    (1009, "No Disc (I:)"),
    (1001, "sep"),
    (1000, "E&xit"),
]


class LabelsTest(unittest.TestCase):
    def test_odd_labels_in_the_drive_menu(self):
        self.assertEqual(len(LONGEST), 32)
        out = new_workdir("labels")
        with WineSession(EXE, PREFIX, DRIVES, out,
                         debug="+timestamp,+pid,+relay,+menu").start() as s:
            add, added = s.results("shell32.Shell_NotifyIconA")[0]
            self.assertEqual((add.arg(0), added), (0, 1), "the icon is added")
            s.right_click_tray()
            s.wait_for(lambda: s.menu_shown(1), 20, "the menu")
            self.assertEqual(s.menu_items(), EXPECTED)

            # Escape dismisses the menu: nothing chosen, no door command.
            s.key("Escape")
            s.wait_for(lambda: s.results("user32.DestroyMenu"), 30, "the menu to be destroyed")
            self.assertEqual([r for _, r in s.results("user32.TrackPopupMenu")], [0])
            self.assertEqual(s.mci(), [], "no door command after Escape")
            self.assertIsNotNone(s.program_running(), "the program still runs")

            # The next showing reads the labels afresh and shows them alike.
            s.right_click_tray()
            s.wait_for(lambda: s.menu_shown(2), 20, "the second menu")
            self.assertEqual(s.menu_items()[len(EXPECTED):], EXPECTED)
            s.key("Escape")
            s.wait_for(lambda: len(s.results("user32.DestroyMenu")) >= 2, 30, "its destruction")
            self.assertIsNotNone(s.program_running(), "the program still runs")


if __name__ == "__main__":
    unittest.main()
