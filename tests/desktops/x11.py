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
import subprocess

from session import (Desktop, Picture, background, ink_box, new_icon_box, pause, wait_for,
                     x_windows)

# The backdrop where the desktop draws none: a blue far from black and
# grey, so that the notification's grey, and the light let through it,
# both show (a black backdrop hides a window's black parts).
BACKDROP = (0x20, 0x50, 0xa0)
ICON_MOST = 48  # pixels a side: a larger change is the panel redrawn, not an icon


def hex_colour(rgb):
    return "#" + "".join(f"{c:02x}" for c in rgb)


class XDesktop(Desktop):
    DESKTOP = None  # XDG_CURRENT_DESKTOP
    GLX = False  # whether the desktop draws with OpenGL (Xvfb's GLX, llvmpipe)

    def __init__(self, root, out_dir, width=1280, height=800):
        super().__init__(root, out_dir, width, height)
        self.panel = None  # the panel's box on the screen
        self.empty = None  # the screen as it was before Dorvo started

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

    def session_bus(self, log):
        """A new session bus; its address."""
        bus = self.root.popen_as_user(["dbus-daemon", "--session", "--nofork",
                                       "--print-address=1"], self.env, stdout=subprocess.PIPE,
                                      stderr=self._log(log), text=True)
        self.started.append(bus)
        address = bus.stdout.readline().strip()
        assert address, "a session bus gave no address"
        return address

    def paint_backdrop(self, rgb=BACKDROP):
        """The root window in one colour, and set as the root's picture
        (_XROOTPMAP_ID), which compositing window managers draw behind the
        windows: ImageMagick's display sets both."""
        picture = "/tmp/backdrop.png"
        subprocess.run(["/usr/bin/convert", "-size", "8x8", f"xc:{hex_colour(rgb)}",
                        self.root.host_path(picture)], check=True)
        self.root.run_as_user(["display", "-window", "root", picture], self.env, check=True,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def gsettings(self, schema, key, value):
        self.root.run_as_user(["gsettings", "set", schema, key, value], self.env, check=True,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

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
        """What changed in the tray since the panel was first seen, around
        box when given (an icon's place), else in the tray's area: the
        leftmost thing that came, no larger than an icon; None when nothing
        did."""
        if box is not None:
            x, y, w, h = box
            area = (x - 2, y - 2, w + 4, h + 4)
        else:
            area = self.tray_area()
        found = new_icon_box(self.empty, Picture(self.screenshot("screen", keep=False)), area)
        if found is None or box is not None:
            return found
        return found if found[2] <= ICON_MOST and found[3] <= ICON_MOST else None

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
        self.xdotool("click", button)

    def right_click(self, x, y):
        self._click(x, y, 3)

    def left_click(self, x, y):
        self._click(x, y, 1)

    def key(self, name):
        self.xdotool("key", name)
