"""MATE 1.27 in the Debian 13 root: Xvfb, marco (the window manager, which
composites: window opacity is real) and mate-panel with MATE's default
layout: a top panel with the menus at the left and the notification area
left of the clock at the right, and a bottom panel with the window list.

    MateSession(root, out_dir).start()

The notification area is both an XEmbed tray and a StatusNotifierItem host
(mate-panel owns org.kde.StatusNotifierWatcher). marco reads the schemas of
mate-settings-daemon-common (it ends at start without them). Input is
XTEST; screenshots are of the whole screen.
"""

from x11 import XDesktop, wait_for


class MateSession(XDesktop):
    name = "mate"
    DESKTOP = "MATE"
    COMPOSITED = True

    def start(self):
        self.start_x()
        self.paint_backdrop()
        self.spawn(["marco"], "marco.log")
        self.spawn(["mate-panel"], "mate-panel.log")
        wait_for(lambda: "org.kde.StatusNotifierWatcher" in self.bus_names(), 120,
                 "the panel's notification area", poll=1)
        self.panel = wait_for(lambda: self.panel_window("mate-panel", "top"), 120,
                              "the top panel", poll=1)
        self.empty = self.settled_screen("screen-empty", self.panel_drawn)
        return self
