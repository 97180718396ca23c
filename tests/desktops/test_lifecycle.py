"""Dorvo through the desktop's life, in the real desktops of the Debian 13
root: started before the panel (as an autostart entry often is), the panel
restarted while it runs and, in KDE, the StatusNotifierWatcher replaced. In
each case the icon shows in the panel, its menu opens, and a drive chosen
in it reaches the trace. One session per desktop serves all its cases:

  test_1_before_panel     the panel (and the watcher) started after Dorvo
  test_2_panel_restarted  the panel ended and started again
  test_3_watcher_replaced (KDE) kded6's watcher module unloaded and loaded
                          again while plasmashell and Dorvo run

    cd tests/desktops && /usr/bin/python3 -m unittest test_lifecycle -v

The panel is ended through the process group this harness started it in.
"""

import os
import signal
import unittest

from kde import KdeSession
from root import Root
from session import deb_path, out_dir, wait_for, wait_lines
from tray_cases import TrayCases
from xfce import XfceSession

DOOR = 'Call mciSendStringA("set DriveD door {}"'


class LifecycleCases(TrayCases):
    # The tray cases of tray_cases.py run in the desktops' own tests.
    test_1_icon = test_1_splash = test_2_menu = test_4_exit = test_5_stderr = None
    PANEL = None  # (command, log, extra environment) of the panel, as the session starts it

    @classmethod
    def make_session(cls, root, out):
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        cls.out = out_dir("lifecycle", cls.NAME)
        cls.root = Root(deb_path(), own_network=True)
        cls.root.__enter__()
        cls.addClassCleanup(cls.root.__exit__, None, None, None)
        cls.desk = cls.make_session(cls.root, cls.out).start()
        cls.addClassCleanup(lambda: cls.desk.stop())
        cls.dorvo = None
        cls.chosen = 0

    @classmethod
    def panel_process(cls):
        command = cls.PANEL[0]
        return next(p for p in reversed(cls.desk.started)
                    if p.poll() is None and command[0] in " ".join(map(str, p.args)))

    def end_panel(self):
        process = self.panel_process()
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=60)

    def start_panel(self):
        command, log, extra = self.PANEL
        self.desk.spawn(command, log, **extra)

    def check_menu_works(self, what):
        """The icon in the panel, its menu, and D chosen in it: the door
        string that follows the last one (open, then closed)."""
        self.desk.icon_box(timeout=120)
        self.desk.screenshot(f"{what}-icon")
        window, path, lines = self.open_menu(f"{what}-menu")
        state = "open" if self.chosen % 2 == 0 else "closed"
        done = len(self.dorvo.trace())
        self.choose(window, path, lines, "d")
        wait_for(lambda: [ln for ln in self.dorvo.trace()[done:] if DOOR.format(state) in ln],
                 30, f"{what}: D's door {state} after the choice")
        self.chosen += 1

    def test_1_before_panel(self):
        self.end_panel()
        self.before_panel_started()
        type(self).dorvo = self.desk.start_dorvo()
        self.addClassCleanup(self.dorvo.stop)
        wait_lines(self.dorvo, "Note event loop running", 120, "the program's start")
        self.after_dorvo_started()
        self.check_menu_works("before-panel")

    def test_2_panel_restarted(self):
        self.assertIsNotNone(self.dorvo, "Dorvo runs")
        self.end_panel()
        self.start_panel()
        self.after_panel_restarted()
        self.check_menu_works("panel-restarted")

    def before_panel_started(self):
        pass

    def after_dorvo_started(self):
        self.start_panel()

    def after_panel_restarted(self):
        pass


class XfceLifecycleTest(LifecycleCases, unittest.TestCase):
    NAME = "xfce"
    PANEL = (["xfce4-panel", "--disable-wm-check"], "xfce4-panel.log", {})

    @classmethod
    def make_session(cls, root, out):
        return XfceSession(root, out, tray="sni")

    def panel_up(self):
        wait_for(lambda: "org.kde.StatusNotifierWatcher" in self.desk.run(
            ["busctl", "--user", "list", "--acquired"]), 120, "the panel's watcher", poll=1)

    def after_dorvo_started(self):
        self.start_panel()
        self.panel_up()

    def after_panel_restarted(self):
        self.panel_up()


class KdeLifecycleTest(LifecycleCases, unittest.TestCase):
    NAME = "kde"
    PANEL = (["plasmashell", "--no-respawn"], "plasmashell.log",
             {"QT_QPA_PLATFORM": "xcb", "QT_QUICK_BACKEND": "software"})

    @classmethod
    def make_session(cls, root, out):
        return KdeSession(root, out)

    def watcher(self, load):
        method = "loadModule" if load else "unloadModule"
        answer = self.desk.busctl("call", "org.kde.kded6", "/kded", "org.kde.kded6", method, "s",
                                  "statusnotifierwatcher").stdout
        self.assertIn("true", answer, f"kded6 {method}")

    def host_registered(self):
        return "true" in self.desk.busctl(
            "get-property", "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
            "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered").stdout

    def before_panel_started(self):
        self.watcher(load=False)

    def panel_up(self):
        wait_for(self.host_registered, 120, "plasmashell's tray host", poll=1)
        # The new plasmashell's panel window, where the old one was.
        self.desk.panel = wait_for(self.desk._find_panel, 120, "plasmashell's panel", poll=1)

    def after_dorvo_started(self):
        self.watcher(load=True)
        self.start_panel()
        self.panel_up()

    def after_panel_restarted(self):
        self.panel_up()

    def test_3_watcher_replaced(self):
        self.assertIsNotNone(self.dorvo, "Dorvo runs")
        done = len(self.dorvo.trace())
        self.watcher(load=False)
        self.watcher(load=True)
        wait_for(lambda: [ln for ln in self.dorvo.trace()[done:]
                          if "registered with the watcher: ok" in ln], 60,
                 "Dorvo's item registered with the new watcher")
        self.check_menu_works("watcher-replaced")


if __name__ == "__main__":
    unittest.main()
