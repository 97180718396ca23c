"""The Linux edition started where a user may start it: with no display,
with a DISPLAY that names no server, on Qt's offscreen and minimal
platforms, on a Wayland compositor with no X server, and with
QT_QPA_PLATFORM=wayland as some Wayland sessions export it. Each start
either ends with status 1 and one line on standard error, or runs; none
ends by a signal.

Order comes from the order of the trace's lines, never from its time stamps.
"""

import os
import signal
import subprocess
import unittest

from desktop_session import (BusHelper, DesktopSession, drive_setting, make_disc, new_workdir,
                             private_env, program_path, start_session_bus, wait_for)
from trace_file import Trace

NIM_ADD = 0
DRIVE_CDROM = 5
KEYS = ["0x7b", "0x7a", "0x79", "0x78", "0x77"]  # F12 down to F8, as the poll asks
POLL_ROUNDS = 20  # key poll rounds seen after the splash is gone: the poll goes on
# A Wayland compositor with no screen and no shell client of its own.
WESTON = ["weston", "--backend=headless-backend.so", "--shell=kiosk-shell.so", "--idle-time=0"]
WAYLAND_SOCKET = "wayland-dorvo"


def silent_display():
    """A display number no X server has: no socket in /tmp/.X11-unix, none
    in the abstract namespace either."""
    with open("/proc/net/unix") as f:
        sockets = f.read()
    for number in range(7300, 7400):
        path = f"/tmp/.X11-unix/X{number}"
        if not os.path.exists(path) and path not in sockets:
            return f":{number}"
    raise AssertionError("no free display number in 7300 to 7399")


def workdir_env(out, **extra):
    runtime = os.path.join(out, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    return private_env(runtime, "", **extra)


class NoDisplayTest(unittest.TestCase):
    """No platform that can start: one line, status 1."""

    def test_each_start_without_a_display_ends_with_one_line(self):
        cases = [  # name, variables, what the line says
            ("no display", {},
             "no display to show the windows on: DISPLAY is not set; WAYLAND_DISPLAY is not set"),
            ("silent X server", {"DISPLAY": silent_display()}, "no X server answers at DISPLAY=:"),
            ("wayland asked, no X server", {"QT_QPA_PLATFORM": "wayland"},
             "QT_QPA_PLATFORM=wayland cannot start: DISPLAY is not set;"
             " no Wayland compositor answers at wayland-0"),
            ("Wayland session with no compositor", {"WAYLAND_DISPLAY": "wayland-7"},
             "no display to show the windows on: DISPLAY is not set;"
             " no Wayland compositor answers at wayland-7"),
            ("a platform with no plugin", {"QT_QPA_PLATFORM": "no-such-platform"},
             'Qt\'s platform plugin "no-such-platform" is not installed'),
        ]
        for name, variables, said in cases:
            with self.subTest(name):
                out = new_workdir("platforms-" + name.replace(" ", "-").replace(",", ""))
                trace = os.path.join(out, "trace.log")
                done = subprocess.run([program_path()], capture_output=True, text=True,
                                      timeout=120, env=workdir_env(out, DORVO_DRIVES="",
                                                                   DORVO_TRACE=trace, **variables))
                self.assertEqual(done.returncode, 1, f"status (negative: a signal): {done.stderr}")
                self.assertEqual(done.stdout, "")
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 1, f"one line on standard error: {lines}")
                self.assertTrue(lines[0].startswith("dorvo: "), lines[0])
                self.assertIn(said, lines[0])
                self.assertFalse(os.path.exists(trace), "ended before the program started")


class Run:
    """The program started in a private setting with no X server, its
    standard error in program.log."""

    def __init__(self, out, env, drives):
        self.out, self.trace = out, Trace(os.path.join(out, "trace.log"))
        self.log = open(os.path.join(out, "program.log"), "w")
        env = dict(env, DORVO_DRIVES=drive_setting(drives), DORVO_TRACE=self.trace.path)
        self.process = subprocess.Popen([program_path()], stdout=subprocess.DEVNULL,
                                        stderr=self.log, env=env)

    def ended(self):
        return self.process.poll() is not None

    def until(self, predicate, what):
        """Waits for predicate, or for the program to end, which fails."""
        found = wait_for(lambda: self.ended() or predicate(), 60, what)
        if self.ended():
            raise AssertionError(f"the program ended with status {self.process.returncode}"
                                 f" waiting for {what}: {self.stderr()}")
        return found

    def until_polling(self):
        """Waits for the splash to hide on its timer and the key poll to go
        on after it; returns the hiding's note."""
        hidden = self.until(lambda: self.trace.notes("^window hidden name=Startup "),
                            "the splash to hide")
        self.until(lambda: len(self.trace.calls("GetAsyncKeyState", after=hidden[0].seq))
                   >= POLL_ROUNDS * len(KEYS), "the key poll after the splash")
        return hidden[0]

    def stop(self):
        """Kills the program, which never ends by itself; its status is
        SIGKILL's unless it ended before."""
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        self.log.close()
        return self.process.returncode

    def stderr(self):
        with open(self.log.name) as f:
            return f.read()


class StartChecks:
    def check_started(self, run, hidden):
        """Start-up as the trace has it: the splash shown before it hid, D:
        a CD-ROM drive, and each poll round asking for F12 down to F8, all
        up with no X server."""
        shown = run.trace.notes("^window shown name=Startup ")
        self.assertEqual(len(shown), 1)
        self.assertLess(shown[0].seq, hidden.seq)
        types = {call.string(): ret.value for call, ret in run.trace.results("GetDriveTypeA")}
        self.assertEqual(types["D:\\"], str(DRIVE_CDROM))
        polled = run.trace.calls("GetAsyncKeyState", after=hidden.seq)
        self.assertEqual([c.args[0] for c in polled[:len(KEYS)]], KEYS)
        self.assertEqual({ret.value for _, ret in run.trace.results("GetAsyncKeyState") if ret},
                         {"0x0"})

    def icon_result(self, run):
        """What the one NIM_ADD of the tray icon returned."""
        (add, ret), = run.trace.results("Shell_NotifyIconA")
        self.assertEqual(add.arg(0), NIM_ADD)
        return ret.value


class HeadlessPlatformTest(StartChecks, unittest.TestCase):
    """offscreen and minimal, asked for by name: no display, no tray, and the
    program runs its start-up, its timers and its key poll."""

    def test_runs_on_platforms_without_a_display(self):
        for platform in ("offscreen", "minimal"):
            with self.subTest(platform):
                out = new_workdir("platforms-" + platform)
                drives = {"D": make_disc(os.path.join(out, "drive-d.iso"), "MY MUSIC")}
                run = Run(out, workdir_env(out, QT_QPA_PLATFORM=platform), drives)
                try:
                    hidden = run.until_polling()
                finally:
                    status = run.stop()
                self.assertEqual(status, -signal.SIGKILL, "ended only when killed")
                self.check_started(run, hidden)
                # The tray icon is refused, as Windows refuses it with no shell.
                self.assertEqual(self.icon_result(run), "0")
                self.assertEqual(
                    len(run.trace.notes(f"^tray icon refused id=1 .* platform={platform}:")), 1)


class WaylandAloneTest(StartChecks, unittest.TestCase):
    """A Wayland desktop with no X server: a compositor (Weston, headless)
    and a StatusNotifierItem host on the session bus. The program runs on
    Qt's wayland platform, says so once, and its icon reaches the host."""

    def test_runs_on_wayland_with_no_x_server(self):
        out = new_workdir("platforms-wayland-alone")
        drives = {"D": make_disc(os.path.join(out, "drive-d.iso"), "MY MUSIC")}
        env = workdir_env(out)
        socket = os.path.join(env["XDG_RUNTIME_DIR"], WAYLAND_SOCKET)
        weston = bus = sni = run = None
        with open(os.path.join(out, "weston.log"), "w") as weston_log:
            try:
                weston = subprocess.Popen(WESTON + [f"--socket={WAYLAND_SOCKET}"], env=env,
                                          stdout=weston_log, stderr=subprocess.STDOUT)
                wait_for(lambda: weston.poll() is not None or os.path.exists(socket), 60,
                         "Weston's socket")
                self.assertIsNone(weston.poll(), f"Weston ended: see {weston_log.name}")
                bus, address = start_session_bus(env)
                env["DBUS_SESSION_BUS_ADDRESS"] = address
                sni = BusHelper("sni_host.py", env, os.path.join(out, "sni_host.log"),
                                "the StatusNotifierWatcher to own its name")
                run = Run(out, dict(env, WAYLAND_DISPLAY=WAYLAND_SOCKET,
                                    XDG_SESSION_TYPE="wayland"), drives)
                run.until(lambda: sni.seen("registered"), "the icon at the host")
                hidden = run.until_polling()
            finally:
                status = run.stop() if run else None
                if sni:
                    sni.stop()
                for process in (bus, weston):
                    if process:
                        process.kill()
                        process.wait()
                if bus:
                    bus.stdout.close()
        self.assertEqual(status, -signal.SIGKILL, "ended only when killed")
        self.check_started(run, hidden)
        self.assertEqual(self.icon_result(run), "1")
        notices = [ln for ln in run.stderr().splitlines() if "use Wayland" in ln]
        self.assertEqual(notices, ["dorvo: no X server, so the windows use Wayland: Wayland"
                                   " cannot centre the notification or keep it above other"
                                   " windows"])


class WaylandAskedWithXTest(unittest.TestCase):
    """QT_QPA_PLATFORM=wayland in a session whose X server (XWayland's place
    is taken by Xvfb) answers: the windows use X, and the program says so
    once."""

    def test_uses_the_x_server_and_says_so_once(self):
        out = new_workdir("platforms-wayland-with-x")
        session_vars = {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-0",
                        "XDG_SESSION_TYPE": "wayland"}
        with DesktopSession(out, "xembed", {"d": "MY MUSIC", "e": None},
                            extra_env=session_vars).start() as s:
            (shown,) = wait_for(lambda: s.trace.notes("^window shown name=Startup "), 30,
                                "the splash")
            fields = dict(part.split("=", 1) for part in shown.text.split()[2:])
            xid = int(fields["xid"], 16)
            # The splash is an X window of the program, centred by it.
            (window,) = [w for w in s.program_windows() if w.id == xid] or [None]
            self.assertIsNotNone(window, "the splash on the X server")
            self.assertLessEqual(abs(window.x - (s.x.width - window.width) // 2), 1)
            self.assertLessEqual(abs(window.y - (s.x.height - window.height) // 2), 1)
            # The hotkeys come from the X server: F12 sends e:'s door commands.
            s.hold_key_until("F12", lambda: [c for c in s.trace.calls("mciSendStringA")
                                             if c.string() == "set Drivee door open"],
                             30, "F12's door commands")
            self.assertTrue(s.running())
            lines = s.program_output().splitlines()
            notices = [ln for ln in lines if "asks for wayland" in ln]
            self.assertEqual(notices, ["dorvo: QT_QPA_PLATFORM asks for wayland, but the windows"
                                       f" use the X server at DISPLAY={s.display}: Wayland cannot"
                                       " centre the notification or keep it above other windows"])


if __name__ == "__main__":
    unittest.main()
