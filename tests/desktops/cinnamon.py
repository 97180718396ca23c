"""Cinnamon 6.4 in the Debian 13 root: Xvfb with GLX (Mesa's llvmpipe: the
shell draws with OpenGL), `cinnamon --replace` (muffin, which composites,
and the panel at the bottom, drawn by the shell itself, not as an X
window), and xapp-sn-watcher, which takes StatusNotifierItems to the
panel's XApp status applet and pops up their menus (GTK menus built from
the items' exported layouts, as X windows).

    CinnamonSession(root, out_dir).start()
    dorvo = session.start_dorvo(labels={"d": "MY MUSIC", "e": None})

xapp-sn-watcher runs only where XDG_CURRENT_DESKTOP is in the list of
org.x.apps.statusicon (X-Cinnamon is). The shell shows the root window's
picture as its background: the backdrop of x11.py. Input is XTEST;
screenshots are of the whole screen.

The tray cases run on one Dorvo (test_cinnamon.py); a case of its own
starts Dorvo with the disc labels it wants (start_dorvo(labels=...)) and
opens the icon's menu with tray_cases.TrayCases.open_menu.
"""

from session import Picture, distance
from x11 import BACKDROP, XDesktop, wait_for


class CinnamonSession(XDesktop):
    name = "cinnamon"
    DESKTOP = "X-Cinnamon"
    COMPOSITED = True
    GLX = True
    # The applet has xapp-sn-watcher pop up the GTK menu on the press; a
    # release right after it once left a menu that took no pointer.
    CLICK_HOLD = 0.15

    def start(self):
        self.start_x()
        self.paint_backdrop()  # the root's picture, which the shell shows as its background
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
