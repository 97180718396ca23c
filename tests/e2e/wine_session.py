"""Runs the 64-bit dorvo.exe under Wine on a private Xvfb display and
observes it from outside: Wine's relay trace of the calls it makes, the X
windows it maps, screenshots, and mouse and key input through xdotool.

One Wine prefix is made per test run and reused by every session; each
session maps its own CD-ROM drives (folders with a .windows-label file)
and restarts the wineserver so the drives and labels are read afresh.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
DESKTOP = "dorvo"
DESKTOP_SIZE = (800, 600)

# The calls whose arguments the tests read from the relay trace.
RELAY_INCLUDE = ";".join([
    "kernel32.GetDriveTypeA", "winmm.mciSendStringA", "shell32.Shell_NotifyIconA",
    "user32.SetLayeredWindowAttributes", "user32.TrackPopupMenu", "user32.DestroyMenu",
    "user32.CreatePopupMenu", "user32.SetWindowRgn", "gdi32.CreateRoundRectRgn",
    "user32.MessageBoxA", "user32.ShowWindow", "user32.DestroyWindow",
])

CALL = re.compile(r"^(\d+\.\d+):([0-9a-f]+):[0-9a-f]+:Call ([\w.]+)\((.*)\) ret=")
RET = re.compile(r"^(\d+\.\d+):([0-9a-f]+):[0-9a-f]+:Ret  ([\w.]+)\(\) retval=([0-9a-f]+)")
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


class Call:
    def __init__(self, time, pid, name, args, text):
        self.time, self.pid, self.name, self.args, self.text = time, pid, name, args, text

    def arg(self, i):
        return int(self.args[i].split()[0], 16)

    def __repr__(self):
        return f"{self.time:.3f} {self.name}({self.text or ','.join(self.args)})"


def _run(args, env, **kw):
    return subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          check=False, **kw)


class WineSession:
    def __init__(self, exe, prefix, drives, workdir, debug="+timestamp,+pid,+relay"):
        """drives: {"d": "MY MUSIC", "e": None} maps CD-ROM letters to labels."""
        self.exe, self.prefix, self.drives, self.workdir = exe, prefix, drives, workdir
        self.debug = debug
        self.trace_path = os.path.join(workdir, "trace.log")
        self.xvfb = self.wine = None
        self.display = None

    # --- setting up ---------------------------------------------------------
    def env(self, **extra):
        env = dict(os.environ, WINEPREFIX=self.prefix, DISPLAY=self.display or "",
                   WINEDEBUG="-all", WINEDLLOVERRIDES="winemenubuilder.exe=d")
        env.update(extra)
        return env

    def start_display(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.display = ":" + pipe.readline().strip()

    def ensure_prefix(self):
        if os.path.exists(os.path.join(self.prefix, "system.reg")):
            return
        os.makedirs(self.prefix, exist_ok=True)
        _run([WINE, "wineboot", "-i"], self.env(), timeout=300)
        _run([WINESERVER, "-w"], self.env(), timeout=300)

    def map_drives(self):
        devices = os.path.join(self.prefix, "dosdevices")
        lines = ["REGEDIT4", "", r"[HKEY_LOCAL_MACHINE\Software\Wine\Drives]"]
        for letter in "defghijklmnopqrstuvwxy":  # z: is the Unix root
            link = os.path.join(devices, letter + ":")
            if os.path.islink(link):
                os.unlink(link)
            if letter in self.drives:
                folder = os.path.join(self.workdir, "drive-" + letter)
                os.makedirs(folder, exist_ok=True)
                label = self.drives[letter]
                if label is not None:
                    with open(os.path.join(folder, ".windows-label"), "wb") as f:
                        f.write(label.encode("latin-1") if isinstance(label, str) else label)
                os.symlink(folder, link)
                lines.append(f'"{letter}:"="cdrom"')
            else:
                lines.append(f'"{letter}:"=-')
        lines += ["", r"[HKEY_CURRENT_USER\Software\Wine\Debug]",
                  f'"RelayInclude"="{RELAY_INCLUDE}"', ""]
        reg = os.path.join(self.workdir, "session.reg")
        with open(reg, "w") as f:
            f.write("\n".join(lines))
        _run([WINE, "regedit", "/S", "Z:" + reg.replace("/", "\\")], self.env(), timeout=120)
        # Drives and labels are read when the wineserver starts.
        _run([WINESERVER, "-k"], self.env(), timeout=60)
        _run([WINESERVER, "-w"], self.env(), timeout=60)

    def start(self, desktop=True):
        os.makedirs(self.workdir, exist_ok=True)
        self.start_display()
        self.ensure_prefix()
        self.map_drives()
        args = [WINE, "explorer", f"/desktop={DESKTOP},{DESKTOP_SIZE[0]}x{DESKTOP_SIZE[1]}",
                self.exe] if desktop else [WINE, self.exe]
        self.trace = open(self.trace_path, "wb")
        self.started = time.monotonic()
        self.wine = subprocess.Popen(args, env=self.env(WINEDEBUG=self.debug),
                                     stdout=self.trace, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.wait_for(lambda: self.calls("shell32.Shell_NotifyIconA"), 60, "the tray icon call")
        return self

    def stop(self):
        if self.wine is not None:
            _run([WINESERVER, "-k"], self.env(), timeout=60)
            try:
                os.killpg(self.wine.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.wine.wait()
            self.trace.close()
        if self.xvfb is not None:
            self.xvfb.kill()
            self.xvfb.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    # --- watching -----------------------------------------------------------
    def lines(self):
        self.trace.flush()
        with open(self.trace_path, "rb") as f:
            return f.read().decode("latin-1").splitlines()

    def program_pid(self):
        for line in self.lines():
            if "Call KERNEL32.GetDriveTypeA" in line:
                return CALL.match(line).group(2)
        return None

    def calls(self, name):
        """The program's calls of name, in order, with their arguments."""
        pid = None
        found = []
        for line in self.lines():
            m = CALL.match(line)
            if not m or m.group(3).lower() != name.lower():
                continue
            if pid is None and name.lower() != "kernel32.getdrivetypea":
                pid = self.program_pid()
            if pid is not None and m.group(2) != pid:
                continue
            raw = m.group(4)
            text = QUOTED.search(raw)
            args = [a.strip() for a in re.sub(r'"(?:[^"\\]|\\.)*"', "", raw).split(",")]
            found.append(Call(float(m.group(1)), m.group(2), m.group(3), args,
                              text.group(1) if text else None))
        return found

    def mci(self):
        return [c.text for c in self.calls("winmm.mciSendStringA")]

    def wait_for(self, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            result = predicate()
            if result:
                return result
            time.sleep(0.1)
        raise AssertionError(f"timed out after {timeout} s waiting for {what}")

    def program_running(self):
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    args = f.read().split(b"\0")
            except OSError:
                continue
            if args and args[0].lower().endswith(b"dorvo.exe"):
                return int(pid)
        return None

    # --- acting ---------------------------------------------------------------
    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env(), capture_output=True, text=True,
                              check=False).stdout

    def focus_desktop(self):
        window = self.xdotool("search", "--name", f"{DESKTOP} - Wine desktop").split()
        if window:
            self.xdotool("windowfocus", window[0])

    def tray_icon_position(self):
        # The virtual desktop's taskbar shows tray icons at its bottom right.
        return DESKTOP_SIZE[0] - 10, DESKTOP_SIZE[1] - 10

    def right_click_tray(self):
        x, y = self.tray_icon_position()
        self.xdotool("mousemove", str(x), str(y), "click", "3")

    def key(self, *keys):
        self.focus_desktop()
        self.xdotool("key", *keys)

    def hold_key(self, key, seconds):
        self.focus_desktop()
        self.xdotool("keydown", key)
        time.sleep(seconds)
        self.xdotool("keyup", key)

    def mapped_windows(self):
        """Names and geometries of the mapped X windows inside the desktop."""
        out = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env(), capture_output=True,
                             text=True, check=False).stdout
        return out

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(), check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path


def new_workdir(name):
    root = os.environ.get("DORVO_E2E_OUT", os.path.join(tempfile.gettempdir(), "dorvo-e2e"))
    path = os.path.join(root, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path
