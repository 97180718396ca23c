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

import os

from x11 import XDesktop, wait_for

# LXQt's default layout, less the plugins that need more of the desktop
# than the panel (the application menu, the desktop switcher, the quick
# launch bar, removable media, the volume: with all of them the panel here
# neither showed nor took the watcher's name in two minutes), in colours of its own (the theme's panel is translucent,
# which shows black where no compositor runs, under black text).
PANEL = """panels=panel1

[panel1]
plugins=taskbar,statusnotifier,tray,worldclock
position=Bottom
desktop=0
background-color=#d8d8d8
font-color=#000000
opacity=100

[taskbar]
type=taskbar

[statusnotifier]
alignment=Right
type=statusnotifier

[tray]
type=tray

[worldclock]
type=worldclock
"""


class LxqtSession(XDesktop):
    name = "lxqt"
    DESKTOP = "LXQt"
    COMPOSITED = False

    def start(self):
        self.start_x(QT_QPA_PLATFORMTHEME="lxqt")
        self.paint_backdrop()
        config = self.root.host_path("/home/desk/.config/lxqt/panel.conf")
        os.makedirs(os.path.dirname(config), exist_ok=True)
        with open(config, "w") as f:
            f.write(PANEL)
        self.root.chroot(["chown", "-R", "desk:desk", "/home/desk/.config"])
        self.spawn(["openbox"], "openbox.log")
        self.spawn(["lxqt-panel"], "lxqt-panel.log")
        wait_for(lambda: "org.kde.StatusNotifierWatcher" in self.bus_names(), 120,
                 "the panel's statusnotifier plugin", poll=1)
        self.panel = wait_for(lambda: self.panel_window("lxqt-panel", "bottom"), 120,
                              "the panel at the bottom", poll=1)
        self.empty = self.settled_screen("screen-empty", self.panel_drawn)
        return self
