"""Runs the Linux edition on a private desktop and watches it from outside.

A session is a private Xvfb (started with -displayfd, and -noreset so that it
outlives its last client), an XDG_RUNTIME_DIR of mode 700, a private session
bus, a tray host of one of the two protocols and the program itself:

- "xembed": Debian's trayer panel holds the XEmbed system tray; the program's
  icon window is docked in it and right-clicked with xdotool. The bus has no
  StatusNotifierWatcher, so Qt docks by XEmbed.
- "sni": sni_host.py owns org.kde.StatusNotifierWatcher on the bus before the
  program starts, takes the item's registration, reads its properties and
  calls its ContextMenu.
- "none": no tray at start; a test brings one in later (add_sni,
  start_trayer), as a panel that starts after the program does.

The program's drives are disc images made with xorriso at test time. What it
does is read from its call trace (DORVO_TRACE), from the X server (windows,
opacity, shape), from screenshots and, for the StatusNotifierItem, from the
bus. Keys and clicks go through xdotool.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

from trace_file import Trace
from x_windows import XServer

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "common"))
import workdir  # noqa: E402
from waiting import wait_for  # noqa: E402,F401 (the tests take it from here)
import xvfb  # noqa: E402
PYTHON = "/usr/bin/python3"  # Debian's, which has python3-dbus and python3-gi
PROTOCOLS = ("xembed", "sni", "none")
SCREEN = (1024, 768)
TRAYER = ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
          "32", "--SetDockType", "true", "--SetPartialStrut", "false", "--transparent", "false",
          "--tint", "0x808080"]
NIM_ADD, NIM_DELETE = 0, 2
ROOT_COLOUR = (32, 96, 160)
MENU_POINT = (100, 100)  # where the StatusNotifierItem host asks for the menu
CLICK_SPACING = 1.0  # seconds between right-clicks on the XEmbed icon


def program_path():
    """The program under test: DORVO_LINUX_EXE, or the linux preset's build."""
    if os.environ.get("DORVO_LINUX_EXE"):
        return os.environ["DORVO_LINUX_EXE"]
    return os.path.join(ROOT, "build", "linux", "dorvo")


def new_workdir(name):
    return workdir.new_workdir("dorvo-e2e-linux", name)


def quiet(args, env, **kw):
    return subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          check=False, **kw)


def private_env(runtime_dir, display, bus_address=None, **extra):
    """The environment of a private desktop: this one's variables but those
    of the user's display, bus, session and Qt; display "" for none."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("DBUS_", "QT_", "WAYLAND_", "XDG_SESSION"))}
    env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime_dir)
    if not display:
        del env["DISPLAY"]
    if bus_address:
        env["DBUS_SESSION_BUS_ADDRESS"] = bus_address
    env.update(extra)
    return env


def start_session_bus(env, spawn=None):
    """A private session bus: its dbus-daemon process (whose stdout the
    caller closes) and its address. spawn: more arguments for Popen (the
    user it runs as)."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                           **(spawn or {}))
    address = bus.stdout.readline().strip()
    if not address:
        bus.kill()
        bus.wait()
        bus.stdout.close()
        raise AssertionError("the session bus did not report its address")
    return bus, address


# --- discs ------------------------------------------------------------------------
def make_disc(path, label):
    """An ISO 9660 image with a Joliet tree and the volume ID label (None: a
    volume ID of 32 spaces, which reads as no label)."""
    content = path + ".d"
    os.makedirs(content, exist_ok=True)
    with open(os.path.join(content, "track01.txt"), "w") as f:
        f.write("a file, so that the image has one\n")
    volume_id = " " * 32 if label is None else label
    subprocess.run(["xorriso", "-as", "mkisofs", "-V", volume_id, "-J", "-o", path, content],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(content)
    return path


def drive_setting(drives):
    """DORVO_DRIVES for {letter: path}: the letters the program sees as CD-ROM
    drives and the device or image behind each."""
    return ";".join(f"{letter.upper()}={path}" for letter, path in sorted(drives.items()))


# --- helpers on the session bus ------------------------------------------------------
class BusHelper:
    """A helper of the tests' own (sni_host.py, fake_portal.py) in its own
    process: commands go to its standard input, and its standard output's
    JSON events are collected by a thread."""

    def __init__(self, script, env, log_path, ready, args=(), spawn=None):
        self.events, self._lock = [], threading.Lock()
        self.log = open(log_path, "w")
        self.process = subprocess.Popen([PYTHON, os.path.join(HERE, script), *args], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.log, text=True, bufsize=1, **(spawn or {}))
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        wait_for(lambda: self.seen("ready"), 30, ready)

    def _read(self):
        for line in self.process.stdout:
            self.log.write(line)
            self.log.flush()
            try:
                event = json.loads(line)
            except ValueError:
                continue
            with self._lock:
                self.events.append(event)

    def seen(self, name, **fields):
        with self._lock:
            return [e for e in self.events
                    if e["event"] == name and all(e.get(k) == v for k, v in fields.items())]

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
                self.process.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        self._reader.join(timeout=5)
        for stream in (self.process.stdin, self.process.stdout):
            if not stream.closed:
                stream.close()
        self.log.close()


# --- the session ----------------------------------------------------------------------
class DesktopSession:
    def __init__(self, workdir, protocol, drives, extra_env=None, program=None, traced=True,
                 portal=None, user=None, sni_options=(), compositor=None):
        """drives: {"d": "MY MUSIC", "e": None} makes a disc image labelled
        MY MUSIC for D: and leaves E: empty (its path names no file); None
        leaves DORVO_DRIVES unset, so the program finds the machine's drives.
        program: another program to run in the same setting (the benchmark's
        reference); traced: False runs it without DORVO_TRACE. portal: the
        options of a fake_portal.py started on the bus before the program
        (a list, [] for one that accepts the shortcuts), or None for none.
        user: (uid, gid, groups, home) to run the session's bus, its helpers
        and the program as that user, as a desktop does, while the test runs
        as root (the X server and trayer, which only draw, stay root's).
        compositor: the command of a compositing manager started on the
        display before everything else (["xcompmgr"]), or None for none."""
        assert protocol in PROTOCOLS, f"protocol is {protocol!r}, not one of {PROTOCOLS}"
        self.workdir, self.protocol, self.drives = workdir, protocol, drives
        self.extra_env = dict(extra_env or {})
        self.program = program or program_path()
        self.traced = traced
        self.user = user
        self.spawn = {}
        if user is not None:
            uid, gid, groups, home = user
            self.spawn = dict(user=uid, group=gid, extra_groups=list(groups))
            self.extra_env.setdefault("HOME", home)
        self.trace = Trace(os.path.join(workdir, "trace.log"))
        self.portal_options = portal
        self.compositor_command = compositor
        self.compositor = None
        self.sni_options = list(sni_options)
        self.helpers = []  # every sni_host.py started, the newest last
        self.trayers = []  # trayers replaced by newer ones
        self.xvfb = self.bus = self.trayer = self.sni = self.portal = self.process = self.x = None
        self.program_log = self.trayer_log = self.compositor_log = None
        self.display = self.bus_address = None
        self.images = {}
        self.shots = 0
        self.last_click = float("-inf")

    # --- setting up ---------------------------------------------------------------------
    def env(self, **extra):
        return private_env(self.runtime_dir, self.display or "", self.bus_address, **extra)

    def start(self):
        try:
            if not os.access(self.program, os.X_OK):
                raise AssertionError(f"no program at {self.program}: build the linux preset"
                                     " (cmake --preset linux && cmake --build --preset linux)")
            self.runtime_dir = os.path.join(self.workdir, "runtime")
            os.makedirs(self.runtime_dir, mode=0o700, exist_ok=True)
            os.chmod(self.runtime_dir, 0o700)
            if self.user is not None:
                for path in (self.workdir, self.runtime_dir):
                    os.chown(path, self.user[0], self.user[1])
            self.make_drives()
            self.start_display()
            if self.compositor_command:
                self.start_compositor()
            self.start_bus()
            if self.protocol == "xembed":
                self.start_trayer()
            elif self.protocol == "sni":
                self.add_sni(*self.sni_options)
            if self.portal_options is not None:
                self.portal = BusHelper("fake_portal.py", self.env(),
                                        os.path.join(self.workdir, "fake_portal.log"),
                                        "the desktop portal to own its name", self.portal_options,
                                        spawn=self.spawn)
            self.launch()
        except BaseException:
            self.stop()
            raise
        return self

    def make_drives(self):
        if self.drives is None:
            return
        paths = {}
        for letter, label in self.drives.items():
            path = os.path.join(self.workdir, f"drive-{letter.lower()}.iso")
            if label is not None:
                make_disc(path, label)
            paths[letter] = path  # an empty drive: the path names no file
        self.images = paths

    def start_display(self):
        self.xvfb, self.display = xvfb.start_xvfb(*SCREEN)
        self.x = XServer(self.display)
        # A root of its own colour, so that screenshots tell what a window
        # covers from what it leaves out.
        self.x.paint_root(ROOT_COLOUR)

    def start_compositor(self):
        self.x.paint_root_pixmap(ROOT_COLOUR)
        self.compositor_log = open(os.path.join(self.workdir, "compositor.log"), "w")
        self.compositor = subprocess.Popen(self.compositor_command, env=self.env(),
                                           stdout=self.compositor_log, stderr=subprocess.STDOUT)
        wait_for(lambda: self.compositor.poll() is not None or self.x.compositor_owner(), 30,
                 f"{self.compositor_command[0]} to own the compositing manager's selection")
        if self.compositor.poll() is not None:
            raise AssertionError(f"{self.compositor_command[0]} ended at start")

    def start_bus(self):
        self.bus, self.bus_address = start_session_bus(self.env(), self.spawn)

    def add_sni(self, *options):
        """Starts a sni_host.py (a watcher and its host) with these options;
        it is the session's sni from then on."""
        self.sni = BusHelper("sni_host.py", self.env(),
                             os.path.join(self.workdir, f"sni_host-{len(self.helpers) + 1}.log"),
                             "the StatusNotifierWatcher to own its name", options,
                             spawn=self.spawn)
        self.helpers.append(self.sni)
        return self.sni

    def stop_trayer(self):
        """Ends trayer, which gives up the system tray selection."""
        if self.trayer is not None:
            self.trayer.kill()
            self.trayer.wait()
            self.trayers.append(self.trayer)
            self.trayer = None

    def start_trayer(self):
        if self.trayer_log is None:
            self.trayer_log = open(os.path.join(self.workdir, "trayer.log"), "w")
        self.trayer = subprocess.Popen(TRAYER, env=self.env(), stdout=self.trayer_log,
                                       stderr=subprocess.STDOUT)
        wait_for(lambda: self.x.tray_owner() and self.trayer_panel(), 30,
                 "trayer to own the system tray selection and map its panel")

    def launch(self):
        """Starts the program and returns once the tray host shows its icon
        (and, when traced, the trace has the icon's call)."""
        # The session's own variables may name another platform.
        env = self.env(**{"QT_QPA_PLATFORM": "xcb", **self.extra_env})
        if self.drives is not None:
            env["DORVO_DRIVES"] = drive_setting(self.images)
        if self.traced:
            env["DORVO_TRACE"] = self.trace.path
        self.program_log = open(os.path.join(self.workdir, "program.log"), "wb")
        self.started = time.monotonic()
        self.process = subprocess.Popen([self.program], env=env, stdout=self.program_log,
                                        stderr=subprocess.STDOUT, start_new_session=True,
                                        **self.spawn)
        wait_for(lambda: self.process.poll() is not None
                 or (self.icon_shown() and (self.icon_added() or not self.traced)), 60,
                 "the tray icon" + (" and its call in the trace" if self.traced else ""))
        if self.process.poll() is not None:
            raise AssertionError(f"the program ended at start with status {self.process.poll()}:"
                                 f" {self.program_output()}")

    def icon_shown(self):
        """The icon as the tray host has it: the docked window, or the
        registration event."""
        if self.protocol == "xembed":
            return self.docked_icons()
        if self.protocol == "none":
            return self.trace.notes("^tray icon (shown|held back) ")
        return self.sni.seen("registered")

    def icon_added(self):
        return [c for c in self.trace.calls("Shell_NotifyIconA") if c.arg(0) == NIM_ADD]

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
        for helper in (*self.helpers, self.portal):
            if helper is not None:
                helper.stop()
        self.sni = self.portal = None
        self.helpers = []
        if self.x is not None:
            try:
                self.x.close()
            except Exception:  # the server may be gone: nothing left to close
                pass
            self.x = None
        for process in (self.trayer, self.compositor, self.bus, self.xvfb):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        if self.bus is not None:
            self.bus.stdout.close()
        self.trayer = self.compositor = self.bus = self.xvfb = None
        for log in (self.program_log, self.trayer_log, self.compositor_log):
            if log is not None:
                log.close()
        self.program_log = self.trayer_log = self.compositor_log = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if exc[0] is not None:
            self.screenshot("failure")
            print(f"\n  [session] {self.workdir}: trace, logs and screenshots kept",
                  file=sys.stderr)
        self.stop()

    # --- watching -------------------------------------------------------------------------
    def program_output(self):
        with open(os.path.join(self.workdir, "program.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")[-2000:]

    def running(self):
        return self.process is not None and self.process.poll() is None

    def trayer_panel(self):
        return next((w for w in self.x.top_level()
                     if w.wm_class and "trayer" in w.wm_class and w.viewable), None)

    def docked_icons(self):
        """The program's windows docked in trayer's panel, viewable."""
        panel = self.trayer_panel()
        if panel is None:
            return []
        return [w for w in self.x.windows(self.x.window(panel.id))
                if w.pid == self.process.pid and w.viewable]

    def program_windows(self):
        """The program's viewable top-level windows."""
        return [w for w in self.x.top_level() if w.pid == self.process.pid and w.viewable]

    def menu_window(self):
        """The program's latest popup menu while it is on screen: the
        override-redirect window where the trace says the menu was shown."""
        shown = self.trace.notes("^menu shown ")
        if not shown:
            return None
        at = re.search(r" x=(-?\d+) y=(-?\d+)", shown[-1].text)
        x, y = int(at.group(1)), int(at.group(2))
        return next((w for w in self.program_windows() if w.override and (w.x, w.y) == (x, y)),
                    None)

    def screenshot(self, name):
        self.shots += 1
        path = os.path.join(self.workdir, f"{self.shots:02d}-{name}.png")
        quiet(["import", "-window", "root", path], self.env(), timeout=60)
        return path

    def pixels(self, png, box):
        """The RGB pixels of box (x, y, width, height) of a screenshot, row by row."""
        x, y, w, h = box
        data = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth",
                               "8", "ppm:-"], capture_output=True, check=True).stdout
        # P6 header: magic, width, height, maximum, each ended by white space.
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        body = data[at + 1:]
        width, height = int(fields[1]), int(fields[2])
        assert (width, height) == (w, h), f"the crop {box} is {width}x{height}"
        return [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]

    # --- the drive menu -----------------------------------------------------------------
    def menu_on_screen(self, n):
        """The n-th menu's window once the program has shown it and it is
        viewable (Qt has its keyboard grab by then), else None."""
        tracks = self.trace.calls("TrackPopupMenu")
        if len(tracks) < n:
            return None
        if not [ln for ln in self.trace.notes("^menu shown ") if ln.seq > tracks[n - 1].seq]:
            return None
        return self.menu_window()

    def open_menu(self):
        """Right-clicks the icon and waits for the menu; returns its number
        (1 for the session's first menu) and its window."""
        n = len(self.trace.calls("TrackPopupMenu")) + 1
        self.right_click_icon()
        window = wait_for(lambda: self.menu_on_screen(n), 30, f"menu {n} on screen")
        return n, window

    def menu_items(self, n):
        """The records the program inserted into its n-th menu, in order."""
        creates = self.trace.calls("CreatePopupMenu")
        track = self.trace.calls("TrackPopupMenu")[n - 1]
        return [c.record(3) for c in self.trace.calls("InsertMenuItemA", after=creates[n - 1].seq)
                if c.seq < track.seq]

    def menu_choice(self, n):
        """What the n-th menu returned, once it has."""
        def returned():
            pairs = self.trace.results("TrackPopupMenu")
            return len(pairs) >= n and pairs[n - 1][1]
        return int(wait_for(returned, 30, f"menu {n} to return").value)

    # --- acting ---------------------------------------------------------------------------
    def xdotool(self, *args):
        done = subprocess.run(["xdotool", *map(str, args)], env=self.env(), capture_output=True,
                              text=True, check=False, timeout=60)
        if done.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(map(str, args))}: {done.stderr.strip()}")
        return done.stdout

    def right_click_icon(self):
        """Asks for the context menu the way the session's tray host does: a
        right-click on the docked icon, or the item's ContextMenu call."""
        if self.protocol == "xembed":
            icon = wait_for(self.docked_icons, 30, "the docked icon")[0]
            # Qt makes a press within its double-click interval (400 ms) of
            # the last one on the icon a double-click, which its XEmbed icon
            # drops for the right button: leave a second between clicks.
            since = time.monotonic() - self.last_click
            if since < CLICK_SPACING:
                time.sleep(CLICK_SPACING - since)
            self.xdotool("mousemove", *icon.centre, "click", "3")
            self.last_click = time.monotonic()
        else:
            # Qt opens the menu at the pointer, whatever the host passes: a
            # corner away from the splash and the notification in mid-screen.
            self.xdotool("mousemove", *MENU_POINT)
            calls = len(self.sni.seen("called"))
            self.sni.send("menu {} {}".format(*MENU_POINT))
            wait_for(lambda: len(self.sni.seen("called")) > calls, 30, "the ContextMenu call")

    def hold_key_until(self, key, predicate, timeout, what):
        """Holds key down until predicate() holds, and lets it go however the
        wait ends. Returns what predicate returned."""
        self.xdotool("keydown", key)
        try:
            return wait_for(predicate, timeout, what)
        finally:
            self.xdotool("keyup", key)

    def key(self, *keys):
        self.xdotool("key", *keys)
