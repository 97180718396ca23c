"""The Linux edition started where a user may start it: with no display,
with a DISPLAY that names no server, on Qt's offscreen and minimal
platforms, and with QT_QPA_PLATFORM=wayland as some Wayland sessions export
it. Each start either ends with status 1 and one line on standard error, or
runs; none ends by a signal.

Order comes from the order of the trace's lines, never from its time stamps.
"""

import os
import signal
import subprocess
import unittest

from desktop_session import (DesktopSession, drive_setting, make_disc, new_workdir, private_env,
                             program_path, wait_for)
from trace_file import Trace

NIM_ADD = 0
DRIVE_CDROM = 5
KEYS = ["0x7b", "0x7a", "0x79", "0x78", "0x77"]  # F12 down to F8, as the poll asks
POLL_ROUNDS = 20  # key poll rounds seen after the splash is gone: the poll goes on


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
             "QT_QPA_PLATFORM=wayland cannot start: DISPLAY is not set; "),
            ("Wayland session with no compositor", {"WAYLAND_DISPLAY": "wayland-7"},
             "no display to show the windows on: DISPLAY is not set; "),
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


class HeadlessPlatformTest(unittest.TestCase):
    """offscreen and minimal, asked for by name: no display, no tray, and the
    program runs its start-up, its timers and its key poll."""

    def test_runs_on_platforms_without_a_display(self):
        for platform in ("offscreen", "minimal"):
            with self.subTest(platform):
                self.check_runs_on(platform)

    def check_runs_on(self, platform):
        out = new_workdir("platforms-" + platform)
        drives = {"D": make_disc(os.path.join(out, "drive-d.iso"), "MY MUSIC")}
        trace = Trace(os.path.join(out, "trace.log"))
        with open(os.path.join(out, "program.log"), "w") as log:
            process = subprocess.Popen(
                [program_path()], stdout=subprocess.DEVNULL, stderr=log,
                env=workdir_env(out, QT_QPA_PLATFORM=platform, DORVO_DRIVES=drive_setting(drives),
                                DORVO_TRACE=trace.path))
            try:
                # The splash hides on its timer; the key poll goes on after it.
                hidden = wait_for(lambda: process.poll() is not None
                                  or trace.notes("^window hidden name=Startup "), 60,
                                  "the splash to hide")
                self.assertIsNone(process.poll(), f"ended with status {process.poll()}")
                wait_for(lambda: process.poll() is not None
                         or len(trace.calls("GetAsyncKeyState", after=hidden[0].seq))
                         >= POLL_ROUNDS * len(KEYS), 60, "the key poll after the splash")
                self.assertIsNone(process.poll(), f"ended with status {process.poll()}")
            finally:
                process.send_signal(signal.SIGKILL)
                process.wait()
        self.assertEqual(process.returncode, -signal.SIGKILL, "ended only when killed")

        # The tray icon is refused, as Windows refuses it with no shell.
        (add, ret), = trace.results("Shell_NotifyIconA")
        self.assertEqual(add.arg(0), NIM_ADD)
        self.assertEqual(ret.value, "0")
        self.assertEqual(len(trace.notes(f"^tray icon refused id=1 .* platform={platform}:")), 1)
        # The splash was shown before it hid, and the drive table has D:.
        shown = trace.notes("^window shown name=Startup ")
        self.assertEqual(len(shown), 1)
        self.assertLess(shown[0].seq, hidden[0].seq)
        types = {call.string(): ret.value for call, ret in trace.results("GetDriveTypeA")}
        self.assertEqual(types["D:\\"], str(DRIVE_CDROM))
        # Each poll round asks for F12 down to F8, all up with no X server.
        polled = trace.calls("GetAsyncKeyState", after=hidden[0].seq)
        self.assertEqual([c.args[0] for c in polled[:len(KEYS)]], KEYS)
        self.assertEqual({ret.value for _, ret in trace.results("GetAsyncKeyState") if ret},
                         {"0x0"})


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
