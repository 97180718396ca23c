"""Runs dorvo.exe under Wine on a private Xvfb display (the build and the
Wine that common.py's configuration chooses: 64-bit, or 32-bit under qemu) and
observes it from outside: Wine's relay trace of the calls it makes, the X
windows it maps, screenshots, and mouse and key input through xdotool.

One Wine prefix is made per test run and reused by every session; each
session maps its own CD-ROM drives (folders with a .windows-label file)
and restarts the wineserver so the drives and labels are read afresh.
"""

import contextlib
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "common"))
import waiting  # noqa: E402
import workdir  # noqa: E402
import xvfb  # noqa: E402
from common import WINE, WINE_ENV, WINESERVER, wine_problem  # noqa: E402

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
# Call and Ret lines with their thread, to pair a call with its return.
CALL_OR_RET = re.compile(
    r"^[\d.]+:([0-9a-f]+):([0-9a-f]+):(Call|Ret) +([\w.]+)\(.*?(?:retval=([0-9a-f]+))?(?: ret=|$)")
# Wine's menu trace: 'set_menu_item_info to: { ID=0x3ec, Text=L"My Music (D:)" }',
# and 'fType=sep' for a separator, whose text is not kept.
MENU_ITEM = re.compile(
    r'^[\d.]+:([0-9a-f]+):.*set_menu_item_info to: \{ ID=0x([0-9a-f]+), (?:Text=L"((?:[^"\\]|\\.)*)"|fType=(sep))')
# What Wine 8 prints when the desktop's explorer has not come up in time, which
# happens now and then on a loaded machine: the process that wanted a window
# is left without a window driver, and no window can be made in that session.
DESKTOP_FAILURE = re.compile(r"nodrv_CreateWindow|The explorer process failed to start")


def unescape_w(text):
    """A wide string as Wine's traces print it: characters above 126 as
    \\NNNN (four hex digits), and C escapes for the rest."""
    simple = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}
    return re.sub(r'\\([0-9a-f]{4}|.)',
                  lambda e: chr(int(e.group(1), 16)) if len(e.group(1)) == 4
                  else simple.get(e.group(1), e.group(1)), text)


class Call:
    """One traced call. seq is the index of its line in the trace: the order of
    events comes from it, never from the time stamps, which have a resolution
    of 1 ms and often tie."""

    def __init__(self, time, pid, name, args, text, seq):
        self.time, self.pid, self.name, self.args, self.text = time, pid, name, args, text
        self.seq = seq

    def arg(self, i):
        return int(self.args[i].split()[0], 16)

    def __repr__(self):
        return f"#{self.seq} {self.time:.3f} {self.name}({self.text or ','.join(self.args)})"


def _run(args, env, **kw):
    return subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          check=False, **kw)


class WineSession:
    START_TIMEOUT = 90  # seconds from launch to the tray icon and the drive scan

    def __init__(self, exe, prefix, drives, workdir, debug="+timestamp,+pid,+relay",
                 relay_extra=(), extra_env=None, program_args=(), user=None):
        """drives: {"d": "MY MUSIC", "e": None} maps CD-ROM letters to labels
        (bytes are written to .windows-label as they are); None keeps the
        prefix's own drives.
        relay_extra: more calls to relay; extra_env: more variables for the
        launched process; program_args: arguments after exe.
        user: (uid, gid, groups, home) runs Wine as that user, who must own
        the prefix."""
        self.exe, self.prefix, self.drives, self.workdir = exe, prefix, drives, workdir
        self.debug = debug
        self.relay_include = ";".join([RELAY_INCLUDE, *relay_extra])
        self.extra_env = dict(extra_env or {})
        self.program_args = list(program_args)
        self._tail_offset, self._tail_rest = 0, b""
        self._program_pid = None
        self.trace_path = os.path.join(workdir, "trace.log")
        self.xvfb = self.wine = None
        self.display = None
        self.others = []  # further programs started on the desktop
        self.spawn = {}
        if user is not None:
            self.spawn = dict(user=user[0], group=user[1], extra_groups=list(user[2]))
            self.extra_env.setdefault("HOME", user[3])

    # --- setting up ---------------------------------------------------------
    def env(self, **extra):
        env = dict(os.environ, WINEPREFIX=self.prefix, DISPLAY=self.display or "",
                   WINEDEBUG="-all", WINEDLLOVERRIDES="winemenubuilder.exe=d", **WINE_ENV)
        if self.spawn:
            env["HOME"] = self.extra_env["HOME"]
        env.update(extra)
        return env

    def start_display(self):
        self.xvfb, self.display = xvfb.start_xvfb(1024, 768)

    def ensure_prefix(self):
        problem = wine_problem()
        if problem:
            raise AssertionError(f"this Wine cannot run: {problem}")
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
                  f'"RelayInclude"="{self.relay_include}"', ""]
        reg = os.path.join(self.workdir, "session.reg")
        with open(reg, "w") as f:
            f.write("\n".join(lines))
        _run([WINE, "regedit", "/S", "Z:" + reg.replace("/", "\\")], self.env(), timeout=120)
        # Drives and labels are read when the wineserver starts.
        _run([WINESERVER, "-k"], self.env(), timeout=60)
        _run([WINESERVER, "-w"], self.env(), timeout=60)

    def start(self, desktop=True):
        try:
            os.makedirs(self.workdir, exist_ok=True)
            self.start_display()
            if self.drives is not None:
                self.ensure_prefix()
                self.map_drives()
            failure = self.launch_program(desktop)
            if failure:
                # The desktop is lost for this wineserver: start everything afresh.
                print(f"\n  [harness] Wine's explorer did not bring up the desktop"
                      f" ({failure.strip()}); relaunching once", file=sys.stderr, flush=True)
                self.stop_wine()
                os.replace(self.trace_path, self.trace_path + ".failed-start")
                failure = self.launch_program(desktop)
                if failure:
                    raise AssertionError(f"the desktop did not come up twice: {failure.strip()}")
                print("  [harness] the relaunch brought the desktop up", file=sys.stderr,
                      flush=True)
        except BaseException:
            self.stop()
            raise
        return self

    def launch_program(self, desktop):
        """Starts the program and waits for its tray icon call and its drive
        scan, by whose pid it is known. Returns the trace line that tells the
        desktop did not come up, or None when it did."""
        args = desktop_command(self.exe, *self.program_args) if desktop else [
            WINE, self.exe, *self.program_args]
        self.trace = open(self.trace_path, "wb")
        self._tail_offset, self._tail_rest = 0, b""
        self._program_pid = None
        self.started = time.monotonic()
        self.wine = subprocess.Popen(args, env=self.env(WINEDEBUG=self.debug, **self.extra_env),
                                     stdout=self.trace, stderr=subprocess.STDOUT,
                                     start_new_session=True, **self.spawn)

        def outcome():
            failed = next((line for line in self.lines() if DESKTOP_FAILURE.search(line)), None)
            if failed or (self.calls("shell32.Shell_NotifyIconA") and self.program_pid()):
                return failed or "up"
            return None

        result = self.wait_for(outcome, self.START_TIMEOUT,
                               "the tray icon call and the program's drive scan")
        return None if result == "up" else result

    def start_on_desktop(self, exe, args=()):
        """Starts another program on the session's desktop: a second explorer
        for the same desktop hands it on to the one already running. Returns
        the path of the file that collects what the program prints."""
        log = os.path.join(self.workdir, os.path.splitext(os.path.basename(exe))[0] + ".log")
        with open(log, "wb") as out:
            self.others.append(subprocess.Popen(
                desktop_command(exe, *args), env=self.env(), stdout=out, stderr=subprocess.STDOUT,
                start_new_session=True))
        return log

    def stop_wine(self):
        """Ends every Wine process of the session's prefix."""
        if self.wine is None:
            return
        _run([WINESERVER, "-k"], self.env(), timeout=60, **self.spawn)
        for process in [self.wine, *self.others]:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
        self.wine, self.others = None, []
        self.trace.close()

    def stop(self):
        self.stop_wine()
        if self.xvfb is not None:
            self.xvfb.kill()
            self.xvfb.wait()
            self.xvfb = None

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
        """The Wine process id of the program, from its first drive scan: read
        once it is there, and kept until the next launch."""
        if self._program_pid is None:
            for line in self.lines():
                if "Call KERNEL32.GetDriveTypeA" in line:
                    self._program_pid = CALL.match(line).group(2)
                    break
        return self._program_pid

    def calls(self, name):
        """The program's calls of name, in order, with their arguments."""
        pid = None
        found = []
        for seq, line in enumerate(self.lines()):
            m = CALL.match(line)
            if not m or m.group(3).lower() != name.lower():
                continue
            if pid is None and name.lower() != "kernel32.getdrivetypea":
                pid = self.program_pid()
            if pid is not None and m.group(2) != pid:
                continue
            raw = m.group(4)
            text = QUOTED.search(raw)
            args = relay_args(raw)
            found.append(Call(float(m.group(1)), m.group(2), m.group(3), args,
                              text.group(1) if text else None, seq))
        return found

    def results(self, name):
        """The program's calls of name, in order, each with its return value
        (None while it has not returned)."""
        pid = self.program_pid()
        retvals, open_calls = [], {}
        for line in self.lines():
            m = CALL_OR_RET.match(line)
            if not m or m.group(1) != pid or m.group(4).lower() != name.lower():
                continue
            if m.group(3) == "Call":
                open_calls.setdefault(m.group(2), []).append(len(retvals))
                retvals.append(None)
            elif open_calls.get(m.group(2)):
                retvals[open_calls[m.group(2)].pop()] = int(m.group(5), 16)
        return list(zip(self.calls(name), retvals))

    def menu_items(self):
        """(id, text) of every drive-menu item the program set, in order;
        text is "sep" for a separator."""
        pid = self.program_pid()
        items = []
        for line in self.lines():
            m = MENU_ITEM.search(line)
            if m and m.group(1) == pid and 1000 <= int(m.group(2), 16) <= 1029:
                items.append((int(m.group(2), 16), m.group(4) or unescape_w(m.group(3))))
        return items

    def menu_shown(self, n):
        """True once the program's n-th menu is on screen and taking keys:
        Wine's +menu trace draws its items from inside the menu's loop."""
        tracks = self.calls("user32.TrackPopupMenu")
        if len(tracks) < n:
            return False
        pid = self.program_pid()
        return any(line.split(":", 2)[1:2] == [pid] and ":draw_menu_item " in line
                   for line in self.lines()[tracks[n - 1].seq + 1:])

    def new_lines(self):
        """The whole lines written to the trace since the last call."""
        self.trace.flush()
        with open(self.trace_path, "rb") as f:
            f.seek(self._tail_offset)
            data = f.read()
        self._tail_offset += len(data)
        data = self._tail_rest + data
        complete, _, self._tail_rest = data.rpartition(b"\n")
        return complete.decode("latin-1").splitlines() if complete else []

    def rss_kb(self):
        """VmRSS of the program's Linux process, in kB."""
        pid = self.program_running()
        assert pid is not None, "the program is not running"
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise AssertionError("no VmRSS for the program")

    def rss_by_mapping(self):
        """The program's resident kB per mapped file ("[anon]", "[heap]" and
        the like for the rest), from /proc/PID/smaps."""
        pid = self.program_running()
        assert pid is not None, "the program is not running"
        resident, name = {}, None
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                fields = line.split()
                if re.match(r"^[0-9a-f]+-[0-9a-f]+$", fields[0]):
                    name = fields[5] if len(fields) > 5 else "[anon]"
                elif fields[0] == "Rss:":
                    resident[name] = resident.get(name, 0) + int(fields[1])
        return resident

    def mci(self):
        return [c.text for c in self.calls("winmm.mciSendStringA")]

    def wait_for(self, predicate, timeout, what):
        return waiting.wait_for(predicate, timeout, what, poll=0.1)

    def program_running(self):
        """The Linux pid of the program in this session's prefix, or None.
        Other Wine prefixes on the machine may run a dorvo.exe of their own."""
        prefix = os.path.realpath(self.prefix).encode()
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    args = f.read().split(b"\0")
                if not program_of(args).lower().endswith(b"dorvo.exe"):
                    continue
                with open(f"/proc/{pid}/environ", "rb") as f:
                    env = f.read().split(b"\0")
            except OSError:
                continue
            if any(os.path.realpath(v[len(b"WINEPREFIX="):]) == prefix
                   for v in env if v.startswith(b"WINEPREFIX=")):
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

    @contextlib.contextmanager
    def key_held(self, key):
        """key down in the desktop while the with statement's body runs, and
        let go however it ends."""
        self.focus_desktop()
        self.xdotool("keydown", key)
        try:
            yield
        finally:
            self.xdotool("keyup", key)

    def hold_key_until(self, key, predicate, timeout, what):
        """Holds key down until predicate() holds: a key poll that the machine's
        load delays still sees the key down. Returns what predicate returned."""
        with self.key_held(key):
            return self.wait_for(predicate, timeout, what)

    def mapped_windows(self):
        """Names and geometries of the mapped X windows inside the desktop."""
        out = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env(), capture_output=True,
                             text=True, check=False).stdout
        return out

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(), check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path


def relay_args(raw):
    """The arguments of a relay trace's call, as written between its
    parentheses, with the quoted strings Wine adds after pointers left out."""
    return [a.strip() for a in re.sub(r'"(?:[^"\\]|\\.)*"', "", raw).split(",")]


def desktop_command(exe, *args):
    """The command that runs exe with args on the session's Wine desktop."""
    return [WINE, "explorer", f"/desktop={DESKTOP},{DESKTOP_SIZE[0]}x{DESKTOP_SIZE[1]}", exe,
            *args]


def program_of(cmdline):
    """The Windows program a Linux process runs, from its /proc/PID/cmdline
    split at NULs. Wine's loader rewrites its command line to start with the
    program; under qemu the command line stays qemu's, "qemu-i386 LOADER
    LOADER PROGRAM ARGS", as the guest's rewrite does not reach it."""
    loaders = (b"wine", b"wine64", b"wine-preloader", b"wine64-preloader")
    args = [a for a in cmdline if a]
    while args and (os.path.basename(args[0]) in loaders
                    or os.path.basename(args[0]).startswith(b"qemu-")):
        args.pop(0)
    return args[0] if args else b""


def new_workdir(name):
    return workdir.new_workdir("dorvo-e2e", name)
