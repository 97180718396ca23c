"""Dorvo in Xfce 4.20 (Xvfb, xfwm4, xfce4-panel): the tray cases
(tray_cases.py) once with the panel's StatusNotifierItem host and once with
its XEmbed tray only, and F12 and F11 through X, typed with XTEST:

  test_3_keys   F12 opens E, the highest letter, and F11 D

    cd tests/desktops && /usr/bin/python3 -m unittest test_xfce -v
"""

import unittest

from root import Root
from session import deb_path, out_dir, wait_for, wait_lines
from tray_cases import TrayCases, splash_capture
from xfce import XfceSession


class XfceCases(TrayCases):
    TRAY = None

    @classmethod
    def setUpClass(cls):
        cls.out = out_dir(f"xfce-{cls.TRAY}")
        cls.root = Root(deb_path(), own_network=True)
        cls.root.__enter__()
        cls.addClassCleanup(cls.root.__exit__, None, None, None)
        cls.desk = XfceSession(cls.root, cls.out, tray=cls.TRAY).start()
        cls.addClassCleanup(lambda: cls.desk.stop())
        cls.dorvo = cls.desk.start_dorvo()
        cls.addClassCleanup(cls.dorvo.stop)
        cls.splash = splash_capture(cls.desk, cls.dorvo)

    def test_3_keys(self):
        wait_lines(self.dorvo, "Note event loop running", 60, "the program's start")
        for key, letter in (("F12", "e"), ("F11", "d")):
            done = len(self.dorvo.trace())
            self.desk.key(key)
            door = f'Call mciSendStringA("set Drive{letter} door open"'
            wait_for(lambda: [ln for ln in self.dorvo.trace()[done:] if door in ln], 30,
                     f"{key} to open {letter.upper()}")
        self.desk.screenshot("after-keys")


class XfceSniTest(XfceCases, unittest.TestCase):
    TRAY = "sni"


class XfceXembedTest(XfceCases, unittest.TestCase):
    TRAY = "xembed"


if __name__ == "__main__":
    unittest.main()
