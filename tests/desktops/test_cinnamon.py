"""Dorvo in Cinnamon 6.4 (Xvfb with GLX, `cinnamon --replace`,
xapp-sn-watcher): the tray cases (tray_cases.py) and F12 and F11 typed
through X (tray_cases.KeysThroughX; muffin composites, so F12's
notification is translucent), and a disc replaced in D shown in the menu
of a panel that keeps the layout it fetched, in one session:

    cd tests/desktops && /usr/bin/python3 -m unittest test_cinnamon -v
"""

import os
import unittest

from cinnamon import CinnamonSession
from session import make_disc, wait_for
from tray_cases import KeysThroughX, TrayCases, letters


class CinnamonTest(KeysThroughX, TrayCases, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_session("cinnamon", CinnamonSession)

    def test_3_new_disc_in_the_kept_menu(self):
        """Cinnamon's panel fetches the layout and never says it is about to
        show it: D's image replaced by another disc since, the program sends
        the menu anew and the panel's next menu reads the new label."""
        before = len(self.dorvo.trace())
        made = make_disc(self.root.host_path("/srv/new-disc.iso"), "NEW DISC")
        os.replace(made, self.root.host_path("/srv/discs/d.iso"))  # a new file under the name
        wait_for(lambda: any("dbusmenu menu republished" in ln
                             for ln in self.dorvo.trace()[before:]), 60,
                 "the menu sent anew", poll=0.5)
        window, path, lines = self.open_menu("menu-new-disc")
        try:
            texts = [letters(t) for t, _ in lines]
            self.assertTrue(any("newdiscd" in t for t in texts), f"{path}: New Disc (D:) in {texts}")
            self.assertFalse(any("mymusicd" in t for t in texts), f"{path}: {texts}")
        finally:
            self.desk.key("Escape")
            wait_for(lambda: not any(w.id == window.id and w.viewable
                                     for w in self.desk.windows()),
                     30, "the menu to close", poll=0.5)
        self.assertFalse([ln for ln in self.dorvo.trace() if "dbusmenu AboutToShow" in ln],
                         "the panel never said it would show the menu")


if __name__ == "__main__":
    unittest.main()
