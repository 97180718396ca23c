"""Sway (wlroots) in the Debian 13 root, headless, with waybar's tray as the
StatusNotifierItem host and Xwayland for X programs such as Dorvo.

    with Root(deb, own_network=True) as root:
        sway = SwaySession(root, out_dir("sway")).start()
        dorvo = sway.start_dorvo()
        menu = sway.open_menu(sway.icon_box(), dorvo)

- wlroots' headless backend with its pixman renderer (no GPU here), and
  `xwayland force` so that Xwayland runs from the start. wlroots tries only
  X displays :0 to :32: the root's own network namespace and /tmp give it :0.
- waybar shows only its tray, so that nothing else in the bar changes by
  itself (no clock). Its tray registers the StatusNotifierWatcher and its
  host on the session bus; it fetches a menu's layout (GetLayout) and
  nothing else.
- Screenshots come from grim (wlroots' screencopy), the whole output, with
  the pointer drawn in it: it is parked in a corner before a look that is
  compared with another. Keys and the pointer come from sway_input.py
  (through wayland_input.py), a virtual keyboard and pointer made once for
  the whole run.
- The desktop is one colour (sway's solid_color background), so that what a
  window covers and what it leaves show; waybar's menus take no Escape and
  are closed with a click on the empty desktop.
- Sway's key bindings run `dorvo --key KEY` for F12..F8: the desktop portal
  here has no global shortcuts, and this is how a Sway user binds Dorvo's
  keys.
"""

import glob
import json
import os
import shutil

from session import Desktop, Picture, find_line, ocr_lines, pause, read_words, wait_for
from wayland_input import WaylandInput

HERE = os.path.dirname(os.path.abspath(__file__))
UID = 1000
BACKDROP = (0x20, 0x60, 0xA0)
ICON_MOST = 48  # pixels a side: a larger change is the bar redrawn, not an icon
BAR_HEIGHT = 30
KEYS = ("F12", "F11", "F10", "F9", "F8")
WAYBAR = {"layer": "top", "position": "top", "height": BAR_HEIGHT, "modules-left": [],
          "modules-center": [], "modules-right": ["tray"], "tray": {"icon-size": 22,
                                                                    "spacing": 8}}


def sway_config(width, height):
    colour = "#%02X%02X%02X" % BACKDROP
    lines = [f"output * mode {width}x{height} bg {colour} solid_color",
             "xwayland force",
             "default_border none",
             "focus_follows_mouse no"]
    lines += [f"bindsym {key} exec dorvo --key {key}" for key in KEYS]
    return "\n".join(lines) + "\n"


class Menu:
    """A menu as waybar showed it: screenshot, box, [(text, box)] lines."""

    def __init__(self, shot, box, lines, before):
        self.shot, self.box, self.lines, self.before = shot, box, lines, before

    def line(self, pattern):
        return find_line(self.lines, pattern)

    def texts(self):
        return [text for text, _ in self.lines]


class SwaySession(WaylandInput, Desktop):
    name = "sway"

    def __init__(self, root, out_dir, width=1280, height=800):
        super().__init__(root, out_dir, width, height)
        self.desktop = None  # the screen before Dorvo started

    # --- running things in the session -------------------------------------------
    def write_file(self, inside, text):
        path = self.root.host_path(inside)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        folder = os.path.dirname(path)
        while folder.startswith(self.root.host_path("/home/desk")):
            os.chown(folder, UID, UID)
            folder = os.path.dirname(folder)
        os.chown(path, UID, UID)

    # --- the desktop --------------------------------------------------------------
    def start(self):
        self.env = self.root.user_env(XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="sway",
                                      XDG_SESSION_DESKTOP="sway")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus("dbus.log")

        self.write_file("/home/desk/.config/sway/config", sway_config(self.width, self.height))
        self.write_file("/home/desk/.config/waybar/config", json.dumps(WAYBAR))
        for stale in glob.glob(self.root.host_path("/tmp/.X*-lock")):
            os.remove(stale)  # a session before this one in the same root
        self.spawn(["sway", "--unsupported-gpu"], "sway.log", WLR_BACKENDS="headless",
                   WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
        sockets = wait_for(lambda: [p for p in glob.glob(self.root.host_path(
            f"/run/user/{UID}/wayland-*")) if not p.endswith(".lock")], 60,
            "Sway's Wayland socket")
        self.env["WAYLAND_DISPLAY"] = os.path.basename(sockets[0])
        ipc = wait_for(lambda: glob.glob(self.root.host_path(f"/run/user/{UID}/sway-ipc.*")), 60,
                       "Sway's IPC socket")
        self.env["SWAYSOCK"] = f"/run/user/{UID}/" + os.path.basename(ipc[0])
        locks = wait_for(lambda: glob.glob(self.root.host_path("/tmp/.X*-lock")), 60,
                         "Sway's Xwayland display (its lock file)")
        self.env["DISPLAY"] = ":" + os.path.basename(locks[0])[2:-5]
        self.run(["dbus-update-activation-environment", "DISPLAY", "WAYLAND_DISPLAY",
                  "SWAYSOCK", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE"])

        self.spawn(["waybar"], "waybar.log")
        wait_for(lambda: "true" in self.busctl(
            "get-property", "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
            "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered").stdout,
            120, "waybar's tray host", poll=1)
        for xml in ("virtual-keyboard.xml", "virtual-pointer.xml"):
            shutil.copy(os.path.join(HERE, "wlr_input", xml), self.root.host_path("/tmp/" + xml))
        self.start_input("sway_input.py", ["/tmp/virtual-keyboard.xml", "/tmp/virtual-pointer.xml"],
                         self.width, self.height)
        self.desktop = self._settled("desktop-empty")
        return self

    def _settled(self, name):
        """A screenshot once waybar's bar is drawn across the top and two in
        a row agree."""
        last = [None]

        def settled():
            shot = self.look()
            same = last[0] is not None and last[0].data == shot.data
            last[0] = shot
            bar = shot.pixel(self.width // 2, BAR_HEIGHT // 2)
            middle = shot.pixel(self.width // 2, self.height // 2)
            return shot if same and bar != middle and middle == BACKDROP else None
        shot = wait_for(settled, 120, "the desktop and waybar's bar drawn", poll=1)
        return Picture(self.shots.place(shot.path, name))

    # --- seeing -------------------------------------------------------------------
    def screenshot(self, name, keep=True):
        """The whole output, taken by grim, placed by Shots."""
        path = self.take(["timeout", "30", "grim", "-t", "png", "-l", "1"], name, keep)
        if path is None:
            raise AssertionError(f"grim took no screenshot {name}")
        return path

    def look(self, name="look"):
        return Picture(self.screenshot(name, keep=False))

    def tray_area(self):
        """The bar's right half, where waybar's tray puts its icons."""
        return self.width // 2, 0, self.width // 2, BAR_HEIGHT

    def icon_box(self, timeout=60):
        """Where the bar shows something it did not show before Dorvo
        started: Dorvo's icon, as a person would see it appear."""
        def found():
            box = self.look("icon").changed_box(self.desktop, self.tray_area(), threshold=16)
            return box if box and box[2] <= ICON_MOST and box[3] <= ICON_MOST else None
        return wait_for(found, timeout, "Dorvo's icon in waybar's tray", poll=1)

    def icon_present(self, box):
        x, y, w, h = box
        return self.look("icon").changed_box(self.desktop, (x - 2, y - 2, w + 4, h + 4),
                                             threshold=16)

    def panel_colour(self):
        return self.desktop.pixel(self.width - 2, BAR_HEIGHT // 2)

    # --- the tray icon's menu -----------------------------------------------------
    def open_menu(self, icon, dorvo, name, timeout=60):
        """Right-clicks the icon and returns the menu waybar shows: what
        changed on the screen (the menu, and the icon lit under the
        pointer), once waybar has fetched the program's layout and two
        screenshots agree; its lines read by OCR."""
        self.park()
        before = self.look("before-menu")
        layouts = len(dorvo.trace_file.notes("^dbusmenu GetLayout "))
        x, y, w, h = icon
        self.right_click(x + w // 2, y + h // 2)
        wait_for(lambda: len(dorvo.trace_file.notes("^dbusmenu GetLayout ")) > layouts, timeout,
                 "waybar to fetch the menu's layout")
        self.park()
        # The menu hangs from the bar, over its lower edge.
        screen = (0, 0, self.width, self.height)
        last = [None, None]

        def drawn():
            path = self.screenshot(name, keep=False)
            box = Picture(path).changed_box(before, screen, threshold=20)
            same = box is not None and box == last[1]
            last[:] = [path, box]
            return same
        wait_for(drawn, timeout, "the menu on screen", poll=0.5)
        path, box = last
        kept = self.shots.place(path, name)
        return Menu(kept, box, ocr_lines(read_words(kept, box)), before)

    def menu_gone(self, menu, timeout=60):
        self.park()
        wait_for(lambda: self.look().changed_box(menu.before, menu.box, threshold=20) is None,
                 timeout, f"the menu at {menu.box} to leave the screen", poll=0.3)

    def close_menu(self, menu):
        """waybar's menus take no Escape: a click on the empty desktop."""
        self.left_click(self.width // 2, self.height - 40)
        self.menu_gone(menu)

    def choose(self, menu, pattern, wait_gone=True):
        """Clicks the item whose text matches pattern; returns once the menu
        has left the screen (at once with wait_gone False)."""
        found = menu.line(pattern)
        if found is None:
            raise AssertionError(f"{menu.shot}: no item {pattern!r} in {menu.texts()}")
        _, (x, y, w, h) = found
        self.move(x + w // 2, y + h // 2)
        pause(0.3)  # GTK highlights the item under the pointer before it takes the click
        self.left_click(x + w // 2, y + h // 2)
        if wait_gone:
            self.menu_gone(menu)

    # --- input --------------------------------------------------------------------
    def park(self):
        """The pointer to the desktop's bottom left corner, out of what the
        tests look at (the screenshots show it)."""
        self.move(0, self.height - 1)
