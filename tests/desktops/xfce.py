"""Xfce 4.20 in the Debian 13 root: Xvfb, xfwm4 (its compositor makes window
opacity real) and xfce4-panel with Debian's default layout, whose systray
plugin is both an XEmbed tray and a StatusNotifierItem host.

    XfceSession(root, out_dir, tray="sni")     Dorvo on the desktop's bus
    XfceSession(root, out_dir, tray="xembed")  Dorvo on a bus of its own

The systray plugin always owns org.kde.StatusNotifierWatcher on the
desktop's bus (it has no setting to leave it), so for a desktop with an
XEmbed tray only Dorvo is given a session bus of its own on which no
watcher runs: what a program sees on a desktop whose tray has no
StatusNotifierItem host. Input is XTEST through xdotool; screenshots are of
the whole screen.
"""

import os
import shutil

from session import Picture, ink_box, x_windows
from x11 import XDesktop, wait_for

PANEL_CONFIG = ".config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"


class XfceSession(XDesktop):
    DESKTOP = "XFCE"
    COMPOSITED = True  # xfwm4's compositor

    def __init__(self, root, out_dir, tray="sni", width=1280, height=800):
        assert tray in ("sni", "xembed")
        super().__init__(root, out_dir, width, height)
        self.tray = tray
        self.name = f"xfce-{tray}"
        self.dorvo_bus = None  # the bus Dorvo is given (its own with an XEmbed tray)

    # --- the desktop --------------------------------------------------------------
    def start(self):
        self.start_x()
        self.dorvo_bus = (self.env["DBUS_SESSION_BUS_ADDRESS"] if self.tray == "sni"
                          else self.session_bus("dorvo-bus.log"))
        self.paint_backdrop()

        config = self.root.host_path(f"/home/desk/{PANEL_CONFIG}")
        if not os.path.exists(config):  # else the panel asks which layout to take
            os.makedirs(os.path.dirname(config), exist_ok=True)
            shutil.copy(self.root.host_path("/etc/xdg/xfce4/panel/default.xml"), config)
            self.root.chroot(["chown", "-R", "desk:desk", "/home/desk/.config"])
        self.spawn(["xfwm4"], "xfwm4.log")
        self.spawn(["xfce4-panel", "--disable-wm-check"], "xfce4-panel.log")
        wait_for(lambda: "org.kde.StatusNotifierWatcher" in self.bus_names(), 120,
                 "the panel's systray plugin", poll=1)
        self.panel = wait_for(self._find_panel, 120, "the top panel", poll=1).box

        def drawn(shot):
            x, y, w, h = self.panel
            return len(set(shot.pixels((x, y + h // 2, w, 1)))) > 10
        self.empty = self.settled_screen("screen-empty", drawn)
        return self

    def _find_panel(self):
        for w in x_windows(self.run, "xfce4-panel"):
            if w.viewable and w.width == self.width and w.y == 0 and w.height < 100:
                return w
        return None

    # --- Dorvo --------------------------------------------------------------------
    def dorvo_env(self, env=None, labels=None):
        return super().dorvo_env(dict(dict(DBUS_SESSION_BUS_ADDRESS=self.dorvo_bus),
                                      **(env or {})), labels)

    # --- seeing -------------------------------------------------------------------
    def tray_area(self):
        """Where the systray plugin is now, in the screenshots: the panel's
        socket window that its wrapper process was given (its command line:
        wrapper-2.0 PLUGIN UNIQUE-ID SOCKET-ID NAME ...). It widens as items
        come and narrows as they go."""
        ours = set(self.root.processes())  # pgrep also sees other machines' panels
        line = next(ln.split() for ln in self.run(["pgrep", "-af", "libsystray.so"]).splitlines()
                    if ln.split() and int(ln.split()[0]) in ours)
        info = self.run(["xwininfo", "-id", line[4]])
        field = {k.strip(): v.strip() for k, _, v in
                 (ln.partition(":") for ln in info.splitlines()) if v}
        return (int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"]),
                int(field["Width"]), int(field["Height"]))

    def icon_present(self, box=None):
        """Dorvo's icon, the tray's only item, where it is now (None while
        the tray is empty): what differs from the panel's colour there."""
        return ink_box(Picture(self.screenshot("screen", keep=False)), self.tray_area(),
                       self.panel_colour())
