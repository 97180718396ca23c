"""What the desktops on X11 (Xfce, LXQt, MATE, Cinnamon) share: Xvfb on
display :0 of the root's own network namespace, a session bus with the
activation environment set, a backdrop of one colour, input typed and
clicked with XTEST (xdotool), screenshots of the whole screen, and the
panel as its first settled look.

A desktop's module subclasses XDesktop: its start() calls start_x() and
then starts its window manager and panel.
"""

import glob
import os
import shutil
import subprocess

from session import (Desktop, Picture, background, distance, ink_box, new_icon_box, pause,
                     wait_for, x_windows)

# The backdrop where the desktop draws none: a blue far from black and
# grey, so that the notification's grey, and the light let through it,
# both show (a black backdrop hides a window's black parts).
HERE = os.path.dirname(os.path.abspath(__file__))
BACKDROP = (0x20, 0x50, 0xa0)
ICON_MOST = 48  # pixels a side: a larger change is the panel redrawn, not an icon


def find_look(shot, seen, box, within, threshold=40):
    """Where the pixels of box in the picture seen show again in shot, moved
    across (same rows, any place in within's columns): the box there, or
    None. A place counts when nine in ten of the pixels agree."""
    x0, y0, w, h = box
    wx, _, ww, _ = within
    look = [seen.pixel(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)]
    allowed = len(look) // 10
    for x1 in range(wx, wx + ww - w + 1):
        misses = 0
        for i, (dy, dx) in enumerate((dy, dx) for dy in range(h) for dx in range(w)):
            if distance(look[i], shot.pixel(x1 + dx, y0 + dy)) > threshold:
                misses += 1
                if misses > allowed:
                    break
        else:
            return x1, y0, w, h
    return None


def hex_colour(rgb):
    return "#" + "".join(f"{c:02x}" for c in rgb)


class XDesktop(Desktop):
    DESKTOP = None  # XDG_CURRENT_DESKTOP
    GLX = False  # whether the desktop draws with OpenGL (Xvfb's GLX, llvmpipe)
    CLICK_HOLD = 0  # seconds a click holds the button down (0: XTEST's press and release)

    def __init__(self, root, out_dir, width=1280, height=800):
        super().__init__(root, out_dir, width, height)
        self.panel = None  # the panel's box on the screen
        self.empty = None  # the screen as it was before Dorvo started
        self.icon_look = None  # (screenshot, box) where the icon was first seen

    # --- the X server and the bus ---------------------------------------------------
    def start_x(self, **extra):
        for stale in glob.glob(self.root.host_path("/tmp/.X*-lock")):
            os.remove(stale)
        self.env = self.root.user_env(DISPLAY=":0", XDG_CURRENT_DESKTOP=self.DESKTOP,
                                      XDG_SESSION_DESKTOP=self.DESKTOP.lower(),
                                      XDG_SESSION_TYPE="x11", **extra)
        self.spawn(["Xvfb", ":0", "-screen", "0", f"{self.width}x{self.height}x24", "-nolisten",
                    "tcp", *(["+extension", "GLX"] if self.GLX else [])], "xvfb.log")
        wait_for(lambda: "screen #0" in self.run(["xdpyinfo"]), 60, "Xvfb", poll=0.5)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus("dbus.log")
        self.run(["dbus-update-activation-environment", "DISPLAY", "XDG_CURRENT_DESKTOP",
                  "XDG_SESSION_DESKTOP", "XDG_SESSION_TYPE"])

    def paint_backdrop(self, rgb=BACKDROP):
        """The root window in one colour, also set as the root's picture,
        which compositing window managers draw behind the windows
        (backdrop.py, run in the session)."""
        shutil.copy(os.path.join(HERE, "backdrop.py"), self.root.host_path("/tmp/backdrop.py"))
        self.root.run_as_user(["python3", "/tmp/backdrop.py", hex_colour(rgb)[1:]], self.env,
                              check=True, stdout=subprocess.DEVNULL, timeout=60)

    def bus_names(self):
        return self.run(["busctl", "--user", "list", "--acquired"])

    def settled_screen(self, name, drawn):
        """A screenshot once two in a row agree and drawn(picture) holds (a
        desktop still starting looks settled: black and unchanging)."""
        last = [None]

        def settled():
            shot = Picture(self.screenshot(name, keep=False))
            same = last[0] is not None and last[0].data == shot.data
            last[0] = shot
            return shot if same and drawn(shot) else None
        return wait_for(settled, 180, "the desktop to be drawn", poll=2)

    # --- seeing ---------------------------------------------------------------------
    def panel_box(self, box):
        return box  # screenshots are of the whole screen

    def panel_colour(self):
        return background(self.empty, self.panel)

    def panel_window(self, wm_class, edge):
        """The panel: a viewable window of wm_class across the screen's top
        or bottom edge; its box, or None while there is none."""
        for w in x_windows(self.run, wm_class):
            at_edge = w.y == 0 if edge == "top" else w.y + w.height == self.height
            if w.viewable and w.width == self.width and w.height < 100 and at_edge:
                return w.box
        return None

    def panel_drawn(self, shot):
        """Whether the panel shows things (text, icons) across its middle."""
        x, y, w, h = self.panel
        return len(set(shot.pixels((x, y + h // 2, w, 1)))) > 10

    def tray_area(self):
        """Where a new tray item comes, on the screen: the right half of the
        panel up to the first thing drawn there on the panel's first look
        (the panels put their tray left of the clock and the applets at
        their right end, which stay where they are as the tray widens to
        the left; the clock changes by itself, so it is left out)."""
        x, y, w, h = self.panel
        paper = background(self.empty, (x + w // 2, y, w // 2, h))
        band = (x + w // 2, y + h // 2 - 4, w // 2, 8)  # across the items, clear of the edges
        first = ink_box(self.empty, band, paper, threshold=40)
        right = first[0] - 2 if first else x + w
        return x + w // 2, y, right - x - w // 2, h

    def icon_present(self, box=None):
        """Without box: what came into the tray since the panel was first
        seen, the leftmost thing no larger than an icon (None while nothing
        did), kept as the icon's look. With box (where the icon was seen):
        where that look shows now in the panel's rows, anywhere across it
        (a tray moves its items as others come and go); None once it
        shows nowhere."""
        shot = Picture(self.screenshot("screen", keep=False))
        if box is None:
            found = new_icon_box(self.empty, shot, self.tray_area())
            if found is None or found[2] > ICON_MOST or found[3] > ICON_MOST:
                return None
            self.icon_look = (shot, found)
            return found
        return find_look(shot, *self.icon_look, self.panel)

    def icon_box(self, timeout=60):
        return wait_for(self.icon_present, timeout, "Dorvo's icon in the panel", poll=1)

    # --- input (XTEST) --------------------------------------------------------------
    def xdotool(self, *args):
        self.root.run_as_user(["xdotool", *map(str, args)], self.env, check=True,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def move(self, x, y):
        self.xdotool("mousemove", x, y)

    def _click(self, x, y, button):
        self.move(x, y)
        pause(0.3)
        if not self.CLICK_HOLD:
            self.xdotool("click", button)
            return
        self.xdotool("mousedown", button)
        pause(self.CLICK_HOLD)
        self.xdotool("mouseup", button)

    def right_click(self, x, y):
        self._click(x, y, 3)

    def left_click(self, x, y):
        self._click(x, y, 1)

    def key(self, name):
        self.xdotool("key", name)
