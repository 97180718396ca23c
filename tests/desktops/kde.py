"""KDE Plasma 6 in the Debian 13 root, headless: KWin on Wayland with its
virtual backend and Xwayland, kded6's StatusNotifierWatcher, and plasmashell
(the panel with its system tray) on Xwayland.

    with Root(deb, own_network=True) as root:
        kde = KdeSession(root, out_dir("kde"))
        kde.start()
        dorvo = kde.start_dorvo()
        kde.right_click(*centre(kde.icon_box()))

- plasmashell runs on xcb so that its panel and menus are X windows: KWin's
  virtual backend cannot take screenshots here (that needs GL), but an X
  window can be captured (`import -window`).
- Keys and the pointer go through KWin's own input, the Wayland protocol
  org_kde_kwin_fake_input (kwin_input.py, with bindings pywayland-scanner
  makes in the root), which KWin offers to every client when it runs with
  KWIN_WAYLAND_NO_PERMISSION_CHECKS.
- The bus's activation environment is set before KWin starts: KWin has the
  desktop portal started at once, and the portal picks its backends
  (KDE's, for global shortcuts) from XDG_CURRENT_DESKTOP.
- The root's own network namespace (Root(..., own_network=True)) gives
  Xwayland display :0; the number is read from KWin's lock file all the same.
"""

import glob
import os

from session import Desktop, Picture, background, ink_box, new_icon_box, wait_for, x_windows
from wayland_input import WaylandInput

UID = 1000
ICON_MOST = 48  # pixels a side: a larger change is the panel redrawn, not an icon
TRAY_WIDTH = 400  # the panel's right end: the tray, the clock and "show desktop"
SESSION_VARIABLES = ("DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
                     "XDG_SESSION_DESKTOP", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                     "WAYLAND_DISPLAY")


class KdeSession(WaylandInput, Desktop):
    name = "kde"
    CLICK_PAUSE = 0.5  # plasmashell takes a click right after a move as one elsewhere
    KEY_PAUSE = 0.05

    def __init__(self, root, out_dir, width=1280, height=800):
        super().__init__(root, out_dir, width, height)
        self.panel = None
        self.empty_panel = None  # the panel as it was before Dorvo started

    # --- the desktop --------------------------------------------------------------
    def start(self):
        self.env = self.root.user_env(XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="KDE",
                                      XDG_SESSION_DESKTOP="KDE", KDE_FULL_SESSION="true",
                                      KDE_SESSION_VERSION="6", WAYLAND_DISPLAY="wayland-0")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus("dbus.log")
        self.run(["dbus-update-activation-environment", *SESSION_VARIABLES])

        for stale in glob.glob(self.root.host_path("/tmp/.X*-lock")):
            os.remove(stale)  # a session before this one in the same root
        self.spawn(["kwin_wayland", "--virtual", "--width", str(self.width), "--height",
                    str(self.height), "--no-lockscreen", "--xwayland", "--socket", "wayland-0"],
                   "kwin.log", KWIN_WAYLAND_NO_PERMISSION_CHECKS="1")
        locks = wait_for(lambda: glob.glob(self.root.host_path("/tmp/.X*-lock")), 60,
                         "KWin's Xwayland display (its lock file)")
        display = ":" + os.path.basename(locks[0])[2:-5]
        self.env["DISPLAY"] = display
        self.run(["dbus-update-activation-environment", "DISPLAY"])
        wait_for(lambda: os.path.exists(self.root.host_path(f"/run/user/{UID}/wayland-0")), 60,
                 "KWin's Wayland socket")

        wait_for(lambda: "true" in self.busctl("call", "org.kde.kded6", "/kded", "org.kde.kded6",
                                               "loadModule", "s",
                                               "statusnotifierwatcher").stdout,
                 60, "kded6's StatusNotifierWatcher", poll=1)
        self.spawn(["plasmashell", "--no-respawn"], "plasmashell.log", QT_QPA_PLATFORM="xcb",
                   QT_QUICK_BACKEND="software")
        wait_for(lambda: "true" in self.busctl(
            "get-property", "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
            "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered").stdout,
            120, "plasmashell's tray host", poll=1)
        self.panel = wait_for(self._find_panel, 120, "plasmashell's panel", poll=1)
        self.start_input("kwin_input.py", ["/usr/share/plasma-wayland-protocols/fake-input.xml"])
        self.empty_panel = self._settled_panel("panel-empty")
        return self

    def _find_panel(self):
        """The panel: plasmashell's viewable window across the bottom edge."""
        for w in x_windows(self.run, "plasmashell"):
            if (w.viewable and w.width == self.width and w.height < 100
                    and w.y + w.height == self.height):
                return w
        return None

    def _settled_panel(self, name):
        """A capture of the panel once it is drawn (its window is black
        before) and two captures in a row agree (plasmashell draws its
        applets one after the other)."""
        last = [None]

        def settled():
            shot = Picture(self.screenshot(name, keep=False))
            same = last[0] is not None and last[0].data == shot.data
            last[0] = shot
            middle = shot.pixels((0, self.panel.height // 2, self.panel.width, 1))
            return shot if same and len(set(middle)) > 10 else None
        return wait_for(settled, 120, "the panel to be drawn", poll=2)

    # --- seeing -------------------------------------------------------------------
    def screenshot(self, name, keep=True):
        """The panel (KWin cannot take a screenshot of the screen here)."""
        return self.capture(self.panel.id, name, keep)

    def panel_box(self, box):
        """A box of the panel's capture in screen coordinates."""
        x, y, w, h = box
        return self.panel.x + x, self.panel.y + y, w, h

    def tray_area(self):
        """Where new tray items come, in the panel's captures: the panel's
        right end up to the first thing drawn there when the panel was first
        seen (the tray's expander arrow, left of the clock). The tray puts a
        new item left of that arrow; the clock, which changes by itself, is
        right of it."""
        x0, h = self.panel.width - TRAY_WIDTH, self.panel.height
        paper = background(self.empty_panel, (x0, 0, TRAY_WIDTH, h))
        band = (x0, h // 2 - 4, TRAY_WIDTH, 8)  # across the items, clear of the panel's edges
        first = ink_box(self.empty_panel, band, paper, threshold=40)
        right = first[0] - 2 if first else self.panel.width
        return x0, 0, right - x0, h

    def panel_colour(self):
        return background(self.empty_panel, (self.panel.width - TRAY_WIDTH, 0, TRAY_WIDTH,
                                             self.panel.height))

    def icon_present(self, box):
        """Whether the panel still differs from its first look around box
        (an icon's place on the screen)."""
        x, y, w, h = box
        around = (x - self.panel.x - 2, y - self.panel.y - 2, w + 4, h + 4)
        shot = Picture(self.screenshot("panel", keep=False))
        return new_icon_box(self.empty_panel, shot, around)

    def icon_box(self, timeout=60):
        """Where Dorvo's icon is on the screen: what changed in the panel's
        tray since the panel was first seen."""
        def found():
            box = new_icon_box(self.empty_panel, Picture(self.screenshot("panel", keep=False)),
                               self.tray_area())
            return box if box and box[2] <= ICON_MOST and box[3] <= ICON_MOST else None
        return self.panel_box(wait_for(found, timeout, "Dorvo's icon in the panel", poll=1))
