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
  compared with another. Keys and the pointer come from sway_input.py, a
  virtual keyboard and pointer made once for the whole run.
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
import subprocess

from session import (Dorvo, Picture, find_line, make_drives, ocr_lines, pause, read_words,
                     wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))
UID = 1000
EVDEV = {"F8": 66, "F9": 67, "F10": 68, "F11": 87, "F12": 88, "Escape": 1}
BUTTONS = {"left": 0x110, "right": 0x111}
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


class SwaySession:
    name = "sway"

    def __init__(self, root, out_dir, width=1280, height=800):
        self.root, self.out = root, out_dir
        self.width, self.height = width, height
        self.size = (width, height)
        self.env = None
        self.input = None
        self.desktop = None  # the screen before Dorvo started
        self.shots = 0
        self.logs = []
        self.started = []
        self.dorvos = 0

    # --- running things in the session -------------------------------------------
    def _log(self, name):
        f = open(os.path.join(self.out, name), "a")
        self.logs.append(f)
        return f

    def spawn(self, args, log, **extra):
        f = self._log(log)
        process = self.root.popen_as_user(args, dict(self.env, **extra), stdout=f, stderr=f)
        self.started.append(process)
        return process

    def run(self, args, **extra):
        """A command of the session; its standard output."""
        return self.root.run_as_user(args, dict(self.env, **extra), stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, timeout=300).stdout

    def busctl(self, *args):
        return self.root.run_as_user(["busctl", "--user", *args], self.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True)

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
        bus = self.root.popen_as_user(["dbus-daemon", "--session", "--nofork",
                                       "--print-address=1"], self.env, stdout=subprocess.PIPE,
                                      stderr=self._log("dbus.log"), text=True)
        self.started.append(bus)
        address = bus.stdout.readline().strip()
        assert address, "the session bus gave no address"
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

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
        self._start_input()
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
        path = os.path.join(self.out, f"{self.shots + 1:02d}-{name}.png")
        self.shots += 1
        shutil.copy(shot.path, path)
        return Picture(path)

    def _start_input(self):
        for name in ("sway_input.py", "wlr_input/virtual-keyboard.xml",
                     "wlr_input/virtual-pointer.xml"):
            shutil.copy(os.path.join(HERE, name),
                        self.root.host_path("/tmp/" + os.path.basename(name)))
        for xml in ("virtual-keyboard.xml", "virtual-pointer.xml"):
            self.root.run_as_user(["pywayland-scanner", "-i", f"/tmp/{xml}", "-o", "/tmp/wlr-input"],
                                  dict(self.env, PKG_CONFIG="false"), check=True,
                                  stdout=subprocess.DEVNULL, stderr=self._log("input.log"))
        self.input = self.root.popen_as_user(
            ["python3", "/tmp/sway_input.py", "/tmp/wlr-input", str(self.width), str(self.height)],
            self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=self._log("input.log"), text=True, bufsize=1)
        self.started.append(self.input)
        answer = self.input.stdout.readline().strip()
        assert answer == "ready", f"the virtual input client said {answer!r}"

    def stop(self):
        """Ends the desktop and everything of the user's, keeping the root."""
        self.root.stop_processes()
        for process in self.started:
            process.wait()
            for pipe in (process.stdin, process.stdout):
                if pipe:
                    pipe.close()
        for f in self.logs:
            f.close()
        self.started, self.logs, self.input = [], [], None

    # --- Dorvo --------------------------------------------------------------------
    def start_dorvo(self, env=None):
        self.dorvos += 1
        full = dict(self.env, DORVO_DRIVES=make_drives(self.root))
        full.update(env or {})
        return Dorvo(self.root, full, f"dorvo-{self.dorvos}",
                     os.path.join(self.out, f"dorvo-{self.dorvos}"))

    # --- seeing -------------------------------------------------------------------
    def screenshot(self, name, keep=True):
        """The whole output as a PNG in the output folder: numbered in the
        order taken when kept, else written over the last of that name."""
        inside = "/tmp/shot.png"
        self.run(["timeout", "30", "grim", "-t", "png", "-l", "1", inside])
        if not os.path.exists(self.root.host_path(inside)):
            raise AssertionError(f"grim took no screenshot {name}")
        if keep:
            self.shots += 1
            path = os.path.join(self.out, f"{self.shots:02d}-{name}.png")
        else:
            path = os.path.join(self.out, f"last-{name}.png")
        shutil.move(self.root.host_path(inside), path)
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
        changed on the screen (the menu, and the icon lit under the pointer), once waybar has fetched the program's
        layout and two screenshots agree; its lines read by OCR."""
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
        kept = os.path.join(self.out, f"{self.shots + 1:02d}-{name}.png")
        self.shots += 1
        shutil.copy(path, kept)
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
    def _send(self, command):
        self.input.stdin.write(command + "\n")
        answer = self.input.stdout.readline().strip()
        assert answer == "ok", f"the virtual input client answered {answer!r} to {command!r}"

    def move(self, x, y):
        self._send(f"move {x} {y}")

    def park(self):
        """The pointer to the desktop's bottom left corner, out of what the
        tests look at (the screenshots show it)."""
        self.move(0, self.height - 1)

    def _click(self, x, y, button):
        self.move(x, y)
        self._send(f"button {BUTTONS[button]} 1")
        self._send(f"button {BUTTONS[button]} 0")

    def right_click(self, x, y):
        self._click(x, y, "right")

    def left_click(self, x, y):
        self._click(x, y, "left")

    def key(self, name):
        self._send(f"key {EVDEV[name]} 1")
        self._send(f"key {EVDEV[name]} 0")
