"""GNOME Shell 48 on Wayland, headless, in the Debian 13 root: its own
session bus, the shell with Xwayland and the AppIndicator extension, the
desktop portal, and one helper process (gnome_helper.py, inside the
session, as its user) whose single D-Bus connection takes the screenshots
and types and clicks through mutter's RemoteDesktop, as a person's keyboard
and mouse would.

    with Root(deb) as root:
        s = GnomeSession(root, out).start()
        dorvo = s.start_dorvo({"DORVO_DRIVES": ...})
        menu = s.open_menu(s.icon_box(), dorvo)
        s.choose(menu, r"^Exit$")
        s.stop()

A second start() with the same root keeps the user's home (dconf included),
as a second login would.
"""

import glob
import json
import os
import re
import shutil
import signal
import subprocess
import threading
import time

from session import Dorvo, Picture, Shots, find_line, read_lines, read_words, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
UID = 1000
HOME = "/home/desk"
RUNTIME = f"/run/user/{UID}"
BUS = f"unix:path={RUNTIME}/bus"
SIZE = (1280, 800)
HELPER_INSIDE = "/opt/dorvo-tests/gnome_helper.py"
SHOTS_INSIDE = "/tmp/gnome-shots"
APPINDICATOR = "ubuntu-appindicators@ubuntu.com"
KEYSYMS = {"F8": 0xffc5, "F9": 0xffc6, "F10": 0xffc7, "F11": 0xffc8, "F12": 0xffc9,
           "Escape": 0xff1b}
BUTTONS = {"left": 0x110, "right": 0x111, "middle": 0x112}
START_TIMEOUT = 120  # seconds: the shell on llvmpipe on a loaded 2-core machine

# Settings a fresh user gets before the first start (dconf's key-file form).
SETTINGS = f"""\
[org/gnome/shell]
disable-user-extensions=false
enabled-extensions=['{APPINDICATOR}']
welcome-dialog-last-shown-version='99.0'

[org/gnome/desktop/interface]
enable-hot-corners=false
enable-animations=false

[org/gnome/desktop/session]
idle-delay=uint32 0

[org/gnome/desktop/screensaver]
lock-enabled=false
"""
PORTALS = "[preferred]\ndefault=gnome;gtk;\n"


def accent(rgb):
    """GNOME's blue of suggested actions (#3584e4), give or take."""
    r, g, b = rgb
    return abs(r - 0x35) < 30 and abs(g - 0x84) < 30 and abs(b - 0xe4) < 30


class Menu:
    """A menu as the shell showed it: screenshot, box, [(text, box)] lines."""

    def __init__(self, shot, box, lines, before):
        self.shot, self.box, self.lines = shot, box, lines
        self.before = before  # the screen just before it opened

    def line(self, pattern):
        return find_line(self.lines, pattern)

    def item(self, pattern):
        """Where to click the item whose text matches pattern, and its row
        across the menu (which lights up under the pointer), or None."""
        found = self.line(pattern)
        if found is None:
            return None
        _, (x, y, w, h) = found
        mx, _, mw, _ = self.box
        return (x + min(w, 60) // 2, y + h // 2), (mx + 8, y, mw - 16, h)

    def texts(self):
        return [text for text, _ in self.lines]


class HelperError(AssertionError):
    pass


class Helper:
    """gnome_helper.py inside the session: a request a line, an answer a line."""

    def __init__(self, root, env, log_path):
        self.log = open(log_path, "w")
        self.process = root.popen_as_user(["python3", HELPER_INSIDE], env,
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                          stderr=self.log, text=True, bufsize=1)
        self.lock = threading.Lock()
        first = self.process.stdout.readline()
        if not first:
            raise HelperError("the session helper did not start (see its log)")

    def ask(self, **request):
        if request["op"] in ("key", "motion", "button", "remote_start"):
            # What was typed and clicked, on the clock of the program's trace.
            self.log.write(f"{time.monotonic():.3f} {json.dumps(request)}\n")
            self.log.flush()
        with self.lock:
            self.process.stdin.write(json.dumps(request) + "\n")
            self.process.stdin.flush()
            line = self.process.stdout.readline()
        if not line:
            raise HelperError(f"the session helper ended during {request}")
        answer = json.loads(line)
        if not answer["ok"]:
            raise HelperError(f"{request['op']} {request}: {answer['error']}")
        return answer["value"]

    def stop(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
                self.process.wait(timeout=20)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.log.close()


class GnomeSession:
    name = "gnome"

    def __init__(self, root, out_dir, size=SIZE):
        self.root, self.out, self.size = root, out_dir, size
        self.helper = self.shell = self.bus = None
        self.logs = []
        self.dorvos = []
        self.shots = Shots(out_dir)
        self.taken = 0  # screenshots the shell has written
        self.starts = 0
        self.display = None
        self.desktop = None  # the screen as the session started, before Dorvo
        self.pointer = None  # where the pointer is, once homed

    # --- starting -------------------------------------------------------------------------
    def env(self, **extra):
        env = self.root.user_env(DBUS_SESSION_BUS_ADDRESS=BUS, XDG_SESSION_TYPE="wayland",
                                 XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_DESKTOP="gnome",
                                 WAYLAND_DISPLAY="wayland-0")
        if self.display:
            env.update(DISPLAY=self.display, XAUTHORITY=self.xauthority)
        env.update(extra)
        return env

    def log(self, name):
        f = open(os.path.join(self.out, f"{name}-{self.starts}.log"), "wb")
        self.logs.append(f)
        return f

    def start(self):
        self.starts += 1
        began = time.monotonic()
        try:
            self.system_bus()
            self.prepare_home()
            self.bus = self.root.popen_as_user(
                ["dbus-daemon", "--session", f"--address={BUS}", "--nofork", "--nopidfile"],
                self.env(), stdout=self.log("session-bus"), stderr=subprocess.STDOUT)
            wait_for(lambda: os.path.exists(self.root.host_path(f"{RUNTIME}/bus")), 60,
                     "the session bus's socket")
            self.root.run_as_user(["dbus-update-activation-environment", "WAYLAND_DISPLAY",
                                   "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
                                   "XDG_SESSION_DESKTOP"], self.env(), check=True,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.install_helper()
            self.helper = Helper(self.root, self.env(), os.path.join(
                self.out, f"helper-{self.starts}.log"))
            self.shell = self.root.popen_as_user(
                ["gnome-shell", "--headless", "--wayland", "--virtual-monitor",
                 "{}x{}".format(*self.size)], self.env(), stdout=self.log("gnome-shell"),
                stderr=subprocess.STDOUT)
            wait_for(self.shell_ready, START_TIMEOUT, "GNOME Shell, its tray host and Xwayland")
            # Until its start-up animation is over, the shell covers the
            # screen with a pane that takes every click and key; closing the
            # overview before that ends the animation half-way, and the pane
            # stays for good.
            wait_for(self.shell_started, START_TIMEOUT, "GNOME Shell's start-up to complete")
            self.find_display()
            self.leave_overview()
            self.helper.ask(op="remote_start")
            self.park()
            self.settle()
            self.desktop = Picture(self.screenshot("desktop"))
            self.start_seconds = time.monotonic() - began
        except BaseException:
            self.stop()
            raise
        return self

    def system_bus(self):
        """The root's system bus, which the shell needs (it crashes without
        one); started once per root, restarted when its socket is stale."""
        probe = ["dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"]
        if self.root.chroot(probe, check=False).returncode == 0:
            return
        socket = self.root.host_path("/run/dbus/system_bus_socket")
        if os.path.exists(socket):
            os.unlink(socket)
        os.makedirs(self.root.host_path("/run/dbus"), exist_ok=True)
        self.root.chroot(["dbus-daemon", "--system", "--fork"])
        wait_for(lambda: self.root.chroot(probe, check=False).returncode == 0, 60,
                 "the system bus")

    def prepare_home(self):
        """The first start's settings (kept for later starts, as a user's)."""
        db = self.root.host_path(f"{HOME}/.config/dconf/user")
        if not os.path.exists(db):
            seed = f"/tmp/dconf-seed-{os.getpid()}"
            os.makedirs(self.root.host_path(seed), exist_ok=True)
            with open(self.root.host_path(f"{seed}/00-tests"), "w") as f:
                f.write(SETTINGS)
            self.root.run_as_user(["mkdir", "-p", f"{HOME}/.config/dconf",
                                   f"{HOME}/.config/xdg-desktop-portal"], self.env(), check=True)
            self.root.run_as_user(["dconf", "compile", f"{HOME}/.config/dconf/user", seed],
                                  self.env(), check=True)
            with open(self.root.host_path(f"{HOME}/.config/xdg-desktop-portal/"
                                          "gnome-portals.conf"), "w") as f:
                f.write(PORTALS)
        os.makedirs(self.root.host_path(SHOTS_INSIDE), exist_ok=True)
        os.chown(self.root.host_path(SHOTS_INSIDE), UID, UID)

    def install_helper(self):
        target = self.root.host_path(HELPER_INSIDE)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(os.path.join(HERE, "gnome_helper.py"), target)

    def shell_ready(self):
        if self.shell.poll() is not None:
            raise AssertionError(f"gnome-shell ended with status {self.shell.poll()}"
                                 f" (log in {self.out})")
        ask = self.helper.ask
        if not (ask(op="owned", name="org.gnome.Shell")
                and ask(op="owned", name="org.kde.StatusNotifierWatcher")
                and ask(op="owned", name="org.gnome.Mutter.RemoteDesktop")):
            return False
        if not ask(op="get", dest="org.kde.StatusNotifierWatcher", path="/StatusNotifierWatcher",
                   iface="org.kde.StatusNotifierWatcher", prop="IsStatusNotifierHostRegistered"):
            return False
        return bool(self.x_locks())

    def shell_started(self):
        with open(os.path.join(self.out, f"gnome-shell-{self.starts}.log"), "rb") as f:
            return b"GNOME Shell started" in f.read()

    def x_locks(self):
        return glob.glob(self.root.host_path("/tmp/.X*-lock"))

    def find_display(self):
        """Xwayland's display: mutter takes the first number whose socket is
        free, and abstract sockets are shared with the host's network
        namespace, where other X servers may hold :0 and more, so the number
        is the one mutter says it uses (it writes a lock file for it and for
        a second display of its own services)."""
        with open(os.path.join(self.out, f"gnome-shell-{self.starts}.log"), "rb") as f:
            said = re.search(rb"Using public X11 display (:\d+)", f.read())
        if said is None:
            raise AssertionError("the shell did not say which X display Xwayland serves")
        self.display = said.group(1).decode()
        if not os.path.exists(self.root.host_path(f"/tmp/.X{self.display[1:]}-lock")):
            raise AssertionError(f"no lock file for Xwayland's display {self.display}")
        auth = wait_for(lambda: glob.glob(self.root.host_path(f"{RUNTIME}/.mutter-Xwaylandauth.*")),
                        60, "Xwayland's authority file")
        self.xauthority = f"{RUNTIME}/" + os.path.basename(auth[0])

    def overview_active(self):
        return self.helper.ask(op="get", dest="org.gnome.Shell", path="/org/gnome/Shell",
                               iface="org.gnome.Shell", prop="OverviewActive")

    def leave_overview(self):
        """The shell starts in the overview, where global shortcuts do not
        fire; it is closed, and seen closed twice in a row (the start-up
        animation may open it once more)."""
        seen = []

        def closed():
            if self.overview_active():
                self.helper.ask(op="call", dest="org.gnome.Shell", path="/org/gnome/Shell",
                                iface="org.freedesktop.DBus.Properties", method="Set",
                                sig="ssv", args=["org.gnome.Shell", "OverviewActive", False])
                seen.clear()
                return False
            seen.append(True)
            return len(seen) >= 3
        wait_for(closed, START_TIMEOUT, "the overview to close", poll=0.5)

    def settle(self):
        """Waits until two screenshots a second apart agree outside the clock."""
        last = [None]

        def same():
            shot = self.look()
            prev, last[0] = last[0], shot
            if prev is None:
                return False
            w, _ = self.size
            return (prev.changed_box(shot, (0, 0, w // 2 - 150, self.size[1])) is None
                    and prev.changed_box(shot, (w // 2 + 150, 0, w, self.size[1])) is None)
        wait_for(same, START_TIMEOUT, "the desktop to settle", poll=1.0)

    # --- Dorvo ------------------------------------------------------------------------------
    def start_dorvo(self, env=None):
        n = len(self.dorvos) + 1
        name = f"dorvo-{self.starts}-{n}"
        dorvo = Dorvo(self.root, self.env(**(env or {})), name, keep=os.path.join(self.out, name))
        self.dorvos.append(dorvo)
        return dorvo

    # --- looking ----------------------------------------------------------------------------
    def screenshot(self, name, keep=True):
        """The whole screen as the shell draws it, as a PNG on the host."""
        self.taken += 1
        inside = f"{SHOTS_INSIDE}/{self.taken:04d}.png"
        ok, _ = self.helper.ask(op="screenshot", path=inside)
        if not ok:
            raise AssertionError(f"the shell took no screenshot {name}")
        return self.shots.place(self.root.host_path(inside), name, keep)

    def look(self):
        """A screenshot's pixels, the file not kept."""
        path = self.screenshot("look", keep=False)
        try:
            return Picture(path)
        finally:
            os.unlink(path)

    def bar_height(self, picture):
        """The top bar's height: the rows from the top that keep the bar's
        colour at its left end, below the Activities button."""
        colour = picture.pixel(1, 1)
        y = 0
        while y < picture.height and picture.pixel(1, y) == colour:
            y += 1
        return y

    def tray_area(self):
        """The part of the top bar where the extension puts its icons: the
        right half, away from the clock in the middle."""
        w, _ = self.size
        return (w // 2 + 150, 0, w // 2 - 150, self.bar_height(self.desktop))

    def icon_box(self, timeout=60):
        """Where the top bar shows something it did not show before Dorvo
        started: Dorvo's icon, as a person would see it appear."""
        self.park()

        def changed():
            shot = Picture(self.screenshot("icon"))
            return shot.changed_box(self.desktop, self.tray_area())
        return wait_for(changed, timeout, "an icon in the top bar", poll=1.0)

    def icon_gone(self, timeout=60):
        self.park()

        def same():
            shot = Picture(self.screenshot("icon-gone"))
            return shot.changed_box(self.desktop, self.tray_area()) is None
        return wait_for(same, timeout, "the top bar as before Dorvo", poll=1.0)

    # --- the tray icon's menu ---------------------------------------------------------------
    def open_menu(self, icon, dorvo, timeout=60):
        """Right-clicks the icon and returns the menu the shell shows: its
        screenshot, its box and its lines of text (OCR), once the shell has
        fetched the program's newest layout and two screenshots agree."""
        self.park()
        before = Picture(self.screenshot("before-menu"))
        layouts = len(dorvo.trace_file.notes("^dbusmenu GetLayout "))
        x, y, w, h = icon
        # The icon's button lights up around it, and stays lit while its
        # menu is open: the shell has taken the click once it asks for the
        # menu's layout.
        self.right_click(x + w // 2, y + h // 2, lights=(x - 8, y - 4, w + 16, h + 8),
                         wait_after=False)
        wait_for(lambda: len(dorvo.trace_file.notes("^dbusmenu GetLayout ")) > layouts, timeout,
                 "the shell to fetch the menu's layout")
        self.park()
        bar = self.bar_height(self.desktop)
        below = (0, bar, self.size[0], self.size[1] - bar)
        # The menu hangs from the icon's button: the patch that appeared just
        # under the icon, whatever else changed on screen meanwhile (a
        # window that lost the focus to the menu is drawn otherwise).
        seed = (x + w // 2, bar + 12)
        last = [None, None]

        def drawn():
            path = self.screenshot("menu")
            # The menu's grey is close to the wallpaper's dark blue: a low
            # threshold takes its whole box.
            box = Picture(path).changed_patch(before, seed, below, threshold=20)
            same = box is not None and box == last[1]
            last[:] = [path, box]
            return same
        wait_for(drawn, timeout, "the menu on screen", poll=0.5)
        path, box = last
        return Menu(path, box, read_lines(path, box, invert=True), before)

    def menu_gone(self, menu, timeout=60):
        """Waits until the screen shows the menu's place as before it opened
        (the shell may draw it a moment longer than it says it is open)."""
        wait_for(lambda: self.look().changed_box(menu.before, menu.box, threshold=20) is None,
                 timeout, f"the menu at {menu.box} to leave the screen", poll=0.2)

    def close_menu(self, menu):
        self.key("Escape")
        self.menu_gone(menu)

    def choose(self, menu, pattern):
        """Clicks the item whose text matches pattern; returns once the menu
        has left the screen."""
        found = menu.item(pattern)
        if found is None:
            raise AssertionError(f"{menu.shot}: no item {pattern!r} in {menu.texts()}")
        point, row = found
        self.left_click(*point, lights=row)
        self.menu_gone(menu)

    # --- the shortcut window ------------------------------------------------------------
    def shortcut_dialog(self):
        """GNOME's "Add Keyboard Shortcuts" window if it is on screen: the
        screenshot and the box of its Add button (the blue button at the
        right of its title, whose text reads Add), else None."""
        path = self.screenshot("shortcut-window")
        w, h = self.size
        middle = (w // 4, h // 6, w // 2, h * 2 // 3)
        words = read_words(path, middle, scale=2)
        # The title's last word (its line also holds the buttons' texts).
        title = next((b for a, b in zip(words, words[1:]) if a.line == b.line
                      and a.text == "Keyboard" and b.text == "Shortcuts"), None)
        if title is None:
            for name in glob.glob(path[:-4] + "*"):  # a screenshot of no window
                os.unlink(name)
            return None
        tx, ty, tw, th = title.box
        picture = Picture(path)
        row = [(x, y) for y in range(max(0, ty - 20), min(h, ty + th + 20))
               for x in range(tx + tw, min(w, tx + tw + 250)) if accent(picture.pixel(x, y))]
        if not row:
            return None
        xs, ys = [p[0] for p in row], [p[1] for p in row]
        button = (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
        bx, by, bw, bh = button
        inner = (bx + 6, by + 4, bw - 12, bh - 8)  # off the rounded corners
        if not find_line(read_lines(path, inner, scale=4), r"^Add$"):
            return None
        return path, button

    # --- acting -----------------------------------------------------------------------------
    def home(self):
        """The pointer to the top left corner: relative motion stops at the
        screen's edge, so enough of it lands at (0, 0) from anywhere."""
        for _ in range(10):
            self.helper.ask(op="motion", dx=-500.0, dy=-500.0)
        self.pointer = (0, 0)

    def park(self):
        """The pointer where it lights up nothing: the bottom left corner."""
        self.move(2, self.size[1] - 2)

    def move(self, x, y):
        if self.pointer is None:
            self.home()
        px, py = self.pointer
        self.helper.ask(op="motion", dx=float(x - px), dy=float(y - py))
        self.pointer = (x, y)

    def click(self, x, y, button, lights=None, wait_after=True):
        """Moves to (x, y) and clicks there, as a person does who waits for
        what is under the pointer to light up before pressing, and for the
        click to take effect before moving on. lights: the box that the
        shell lights up under the pointer (a menu item, a button). The shell
        takes a click when it has seen the pointer there, and drops it when
        the pointer leaves before it has acted on the release (GNOME 48's
        click gestures): so the press waits until a screenshot shows the
        box lit, and with wait_after, the return until one shows it no
        longer lit (the menu closed, the window gone). Without it the caller
        waits for the click's effect before moving the pointer again."""
        if lights is not None:
            before = self.look()
        self.move(x, y)
        lit = None
        if lights is not None:
            def lit_up():
                path = self.screenshot("hover")
                shot = Picture(path)
                if shot.count_changed(before, lights, threshold=12) >= 10:
                    return shot
                os.unlink(path)  # only the screenshot that shows it lit is kept
                return None
            lit = wait_for(lit_up, 60, f"the shell to light up {lights} under the pointer",
                           poll=0.2)
        self.helper.ask(op="button", button=BUTTONS[button])
        if lit is not None and wait_after:
            wait_for(lambda: self.look().count_changed(lit, lights, threshold=12) >= 10, 60,
                     f"the shell to take the click at {(x, y)}", poll=0.2)

    def left_click(self, x, y, lights=None, wait_after=True):
        self.click(x, y, "left", lights, wait_after)

    def right_click(self, x, y, lights=None, wait_after=True):
        self.click(x, y, "right", lights, wait_after)

    def key(self, name):
        self.helper.ask(op="key", keysym=KEYSYMS[name])

    # --- stopping ---------------------------------------------------------------------------
    def stop(self):
        """Ends what this session started inside the root (Dorvo, the
        helper, the shell and every program the session bus started), one
        pid at a time; the root and its system bus stay for another start."""
        for dorvo in self.dorvos:
            dorvo.stop()
        self.dorvos = []
        if self.helper is not None:
            self.helper.stop()
            self.helper = None
        for process in (self.shell, self.bus):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.shell = self.bus = None
        self.end_user_processes()
        subprocess.run(["umount", "-l", self.root.host_path(f"{RUNTIME}/doc")],
                       stderr=subprocess.DEVNULL, check=False)
        for f in self.logs:
            f.close()
        self.logs = []
        self.display = None
        self.pointer = None

    def end_user_processes(self):
        """The programs the session bus started (portals, dconf, ...), which
        outlive it: each process of the root that belongs to the user."""
        def mine():
            pids = []
            for pid in self.root.processes():
                try:
                    if os.stat(f"/proc/{pid}").st_uid == UID:
                        pids.append(pid)
                except FileNotFoundError:
                    pass
            return pids
        for sig, grace in ((signal.SIGTERM, 10.0), (signal.SIGKILL, 10.0)):
            for pid in mine():
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + grace
            while mine() and time.monotonic() < deadline:
                time.sleep(0.1)
        # Xwayland's files are the shell's: a later start finds them free.
        for lock in self.x_locks():
            os.unlink(lock)
        for sock in glob.glob(self.root.host_path("/tmp/.X11-unix/X*")):
            os.unlink(sock)
