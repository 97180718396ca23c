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

import glob
import os
import shutil
import subprocess

from session import (Dorvo, Picture, background, ink_box, make_drives, pause, wait_for,
                     x_windows)

PANEL_CONFIG = ".config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"


class XfceSession:
    def __init__(self, root, out_dir, tray="sni", width=1280, height=800):
        assert tray in ("sni", "xembed")
        self.root, self.out, self.tray = root, out_dir, tray
        self.name = f"xfce-{tray}"
        self.width, self.height = width, height
        self.env = None
        self.dorvo_bus = None  # the bus Dorvo is given (its own with an XEmbed tray)
        self.panel = None
        self.empty_panel = None
        self.shots = 0
        self.logs = []
        self.started = []  # the Popen of each process started here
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

    def _bus(self, log):
        bus = self.root.popen_as_user(["dbus-daemon", "--session", "--nofork",
                                       "--print-address=1"], self.env, stdout=subprocess.PIPE,
                                      stderr=self._log(log), text=True)
        self.started.append(bus)
        address = bus.stdout.readline().strip()
        assert address, "a session bus gave no address"
        return address

    # --- the desktop --------------------------------------------------------------
    def start(self):
        for stale in glob.glob(self.root.host_path("/tmp/.X*-lock")):
            os.remove(stale)
        self.env = self.root.user_env(DISPLAY=":0", XDG_CURRENT_DESKTOP="XFCE",
                                      XDG_SESSION_DESKTOP="xfce", XDG_SESSION_TYPE="x11")
        self.spawn(["Xvfb", ":0", "-screen", "0", f"{self.width}x{self.height}x24",
                    "-nolisten", "tcp"], "xvfb.log")
        wait_for(lambda: "screen #0" in self.run(["xdpyinfo"]), 60, "Xvfb", poll=0.5)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._bus("dbus.log")
        self.run(["dbus-update-activation-environment", "DISPLAY", "XDG_CURRENT_DESKTOP",
                  "XDG_SESSION_DESKTOP", "XDG_SESSION_TYPE"])
        self.dorvo_bus = (self.env["DBUS_SESSION_BUS_ADDRESS"] if self.tray == "sni"
                          else self._bus("dorvo-bus.log"))

        config = self.root.host_path(f"/home/desk/{PANEL_CONFIG}")
        if not os.path.exists(config):  # else the panel asks which layout to take
            os.makedirs(os.path.dirname(config), exist_ok=True)
            shutil.copy(self.root.host_path("/etc/xdg/xfce4/panel/default.xml"), config)
            self.root.chroot(["chown", "-R", "desk:desk", "/home/desk/.config"])
        self.spawn(["xfwm4"], "xfwm4.log")
        self.spawn(["xfce4-panel", "--disable-wm-check"], "xfce4-panel.log")
        wait_for(lambda: "org.kde.StatusNotifierWatcher" in self.run(
            ["busctl", "--user", "list", "--acquired"]), 120, "the panel's systray plugin",
            poll=1)
        self.panel = wait_for(self._find_panel, 120, "the top panel", poll=1)
        self.empty_panel = self._settled_screen("screen-empty")
        return self

    def _find_panel(self):
        for w in x_windows(self.run, "xfce4-panel"):
            if w.viewable and w.width == self.width and w.y == 0 and w.height < 100:
                return w
        return None

    def _settled_screen(self, name):
        """A screenshot once the top panel is drawn and two in a row agree."""
        last = [None]

        def settled():
            shot = Picture(self.screenshot(name, keep=False))
            same = last[0] is not None and last[0].data == shot.data
            last[0] = shot
            p = self.panel
            middle = shot.pixels((p.x, p.y + p.height // 2, p.width, 1))
            return shot if same and len(set(middle)) > 10 else None
        return wait_for(settled, 120, "the desktop to be drawn", poll=2)

    def stop(self):
        self.root.stop_processes()
        for process in self.started:
            process.wait()
            for pipe in (process.stdin, process.stdout):
                if pipe:
                    pipe.close()
        for f in self.logs:
            f.close()
        self.started, self.logs = [], []

    # --- Dorvo --------------------------------------------------------------------
    def start_dorvo(self, env=None):
        self.dorvos += 1
        full = dict(self.env, DBUS_SESSION_BUS_ADDRESS=self.dorvo_bus,
                    DORVO_DRIVES=make_drives(self.root))
        full.update(env or {})
        return Dorvo(self.root, full, f"dorvo-{self.dorvos}",
                     os.path.join(self.out, f"dorvo-{self.dorvos}"))

    # --- seeing -------------------------------------------------------------------
    def capture(self, window_id, name, keep=True):
        """A PNG of one X window (the whole screen: "root"), in the output folder.
        Numbered in the order taken when kept; else written over the last
        capture of the same name (the looks a wait takes until it sees what
        it waits for). None when the window is gone.
        """
        inside = f"/tmp/shot-{self.shots + 1:02d}.png"
        # import waits for ever on a window that is gone
        self.run(["timeout", "20", "import", "-window", window_id, inside])
        if not os.path.exists(self.root.host_path(inside)):
            return None
        if keep:
            self.shots += 1
            path = os.path.join(self.out, f"{self.shots:02d}-{name}.png")
        else:
            path = os.path.join(self.out, f"last-{name}.png")
        shutil.move(self.root.host_path(inside), path)
        return path

    def screenshot(self, name, keep=True):
        """The whole screen."""
        return self.capture("root", name, keep)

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

    def panel_colour(self):
        p = self.panel
        return background(self.empty_panel, (p.x, p.y, p.width, p.height))

    def icon_present(self, box=None):
        """Dorvo's icon, the tray's only item, where it is now (None while
        the tray is empty): what differs from the panel's colour there."""
        return ink_box(Picture(self.screenshot("screen", keep=False)), self.tray_area(),
                       self.panel_colour())

    def icon_box(self, timeout=60):
        return wait_for(self.icon_present, timeout, "Dorvo's icon in the panel", poll=1)

    def panel_box(self, box):
        return box  # screenshots are of the whole screen

    def windows(self, wm_class=None):
        return x_windows(self.run, wm_class, top_level=True)

    # --- input (XTEST) ------------------------------------------------------------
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
