"""Cinnamon 6.4 in the Debian 13 root: Xvfb with GLX (Mesa's llvmpipe: the
shell draws with OpenGL), `cinnamon --replace` (muffin, which composites,
and the panel at the bottom, drawn by the shell itself, not as an X
window), and xapp-sn-watcher, which takes StatusNotifierItems to the
panel's XApp status applet and pops up their menus (GTK menus built from
the items' exported layouts, as X windows).

    CinnamonSession(root, out_dir).start()
    dorvo = session.start_dorvo(labels={"d": "MY MUSIC", "e": None})

xapp-sn-watcher runs only where XDG_CURRENT_DESKTOP is in the list of
org.x.apps.statusicon (X-Cinnamon is). The backdrop is the shell's own
background, set to one colour through its settings. Input is XTEST;
screenshots are of the whole screen.
"""

from session import Picture, distance
from x11 import BACKDROP, XDesktop, hex_colour, wait_for

BACKGROUND = "org.cinnamon.desktop.background"


class CinnamonSession(XDesktop):
    name = "cinnamon"
    DESKTOP = "X-Cinnamon"
    COMPOSITED = True
    GLX = True

    def start(self):
        self.start_x()
        self.gsettings(BACKGROUND, "picture-options", "none")
        self.gsettings(BACKGROUND, "color-shading-type", "solid")
        self.gsettings(BACKGROUND, "primary-color", hex_colour(BACKDROP))
        self.spawn(["cinnamon", "--replace"], "cinnamon.log")
        wait_for(lambda: "org.Cinnamon" in self.bus_names(), 180, "Cinnamon on the bus", poll=1)
        self.spawn(["/usr/lib/x86_64-linux-gnu/xapps/xapp-sn-watcher"], "xapp-sn-watcher.log")
        wait_for(lambda: "org.kde.StatusNotifierWatcher" in self.bus_names(), 120,
                 "xapp-sn-watcher", poll=1)
        self.panel = wait_for(self.find_panel, 180, "the panel at the bottom", poll=2)
        self.empty = self.settled_screen("screen-empty", self.panel_drawn)
        return self

    def find_panel(self):
        """The panel's box: the rows up from the bottom edge, in the middle
        of the screen, that do not show the backdrop (the panel is drawn in
        the shell's own stage, not as a window of its own)."""
        shot = Picture(self.screenshot("screen", keep=False))
        x = self.width // 2
        if distance(shot.pixel(x, self.height // 2), BACKDROP) > 24:
            return None  # the backdrop is not drawn yet
        y = self.height - 1
        while y > self.height - 100 and distance(shot.pixel(x, y), BACKDROP) > 24:
            y -= 1
        height = self.height - 1 - y
        return (0, y + 1, self.width, height) if 10 <= height < 100 else None
