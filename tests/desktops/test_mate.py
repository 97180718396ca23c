"""Dorvo in MATE 1.27 (Xvfb, marco, mate-panel's default layout with its
notification area): the tray cases (tray_cases.py) and F12 and F11 typed
through X (tray_cases.KeysThroughX; marco composites, so F12's
notification is translucent), in one session:

    cd tests/desktops && /usr/bin/python3 -m unittest test_mate -v
"""

import unittest

from mate import MateSession
from tray_cases import KeysThroughX, TrayCases


class MateTest(KeysThroughX, TrayCases, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_session("mate", MateSession)


if __name__ == "__main__":
    unittest.main()
