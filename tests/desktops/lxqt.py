"""LXQt 2.1 in the Debian 13 root: Xvfb, openbox as the window manager (it
does not composite: windows are opaque) and lxqt-panel with LXQt's default
layout (at the bottom: the menu, the task bar, then the StatusNotifierItem
host, the XEmbed tray, the volume, the clock). LXQt's Qt platform theme
(QT_QPA_PLATFORMTHEME=lxqt) is the session's, so Qt programs, Dorvo among
them, load it as they would in an LXQt session.

    LxqtSession(root, out_dir).start()

The panel's statusnotifier plugin owns org.kde.StatusNotifierWatcher on
the session bus. Input is XTEST; screenshots are of the whole screen.
"""

from x11 import XDesktop, wait_for


class LxqtSession(XDesktop):
    name = "lxqt"
    DESKTOP = "LXQt"
    COMPOSITED = False

    def start(self):
        self.start_x(QT_QPA_PLATFORMTHEME="lxqt")
        self.paint_backdrop()
        self.spawn(["openbox"], "openbox.log")
        self.spawn(["lxqt-panel"], "lxqt-panel.log")
        wait_for(lambda: "org.kde.StatusNotifierWatcher" in self.bus_names(), 120,
                 "the panel's statusnotifier plugin", poll=1)
        self.panel = wait_for(lambda: self.panel_window("lxqt-panel", "bottom"), 120,
                              "the panel at the bottom", poll=1)
        self.empty = self.settled_screen("screen-empty", self.panel_drawn)
        return self
