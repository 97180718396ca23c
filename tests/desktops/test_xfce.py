"""Dorvo in Xfce 4.20 (Xvfb, xfwm4, xfce4-panel): the tray cases
(tray_cases.py) once with the panel's StatusNotifierItem host and once with
its XEmbed tray only, and F12 and F11 through X, typed with XTEST, with
F12's notification round and translucent (xfwm4 composites):

  test_3_keys   F12 opens E, the highest letter, and F11 D

    cd tests/desktops && /usr/bin/python3 -m unittest test_xfce -v
"""

import unittest

from tray_cases import KeysThroughX, TrayCases
from xfce import XfceSession


class XfceCases(KeysThroughX, TrayCases):
    TRAY = None

    @classmethod
    def setUpClass(cls):
        cls.start_session(f"xfce-{cls.TRAY}",
                          lambda root, out: XfceSession(root, out, tray=cls.TRAY))


class XfceSniTest(XfceCases, unittest.TestCase):
    TRAY = "sni"


class XfceXembedTest(XfceCases, unittest.TestCase):
    TRAY = "xembed"


if __name__ == "__main__":
    unittest.main()
