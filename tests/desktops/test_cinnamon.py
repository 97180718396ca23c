"""Dorvo in Cinnamon 6.4 (Xvfb with GLX, `cinnamon --replace`,
xapp-sn-watcher): the tray cases (tray_cases.py) and F12 and F11 typed
through X (tray_cases.KeysThroughX; muffin composites, so F12's
notification is translucent), in one session:

    cd tests/desktops && /usr/bin/python3 -m unittest test_cinnamon -v
"""

import unittest

from cinnamon import CinnamonSession
from tray_cases import KeysThroughX, TrayCases


class CinnamonTest(KeysThroughX, TrayCases, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_session("cinnamon", CinnamonSession)


if __name__ == "__main__":
    unittest.main()
