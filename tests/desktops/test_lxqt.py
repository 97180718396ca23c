"""Dorvo in LXQt 2.1 (Xvfb, openbox, lxqt-panel with its statusnotifier
and tray plugins, LXQt's Qt platform theme): the tray cases (tray_cases.py)
and F12 and F11 typed through X (tray_cases.KeysThroughX; openbox does not
composite, so F12's notification is opaque), in one session:

    cd tests/desktops && /usr/bin/python3 -m unittest test_lxqt -v
"""

import unittest

from lxqt import LxqtSession
from tray_cases import KeysThroughX, TrayCases


class LxqtTest(KeysThroughX, TrayCases, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_session("lxqt", LxqtSession)


if __name__ == "__main__":
    unittest.main()
