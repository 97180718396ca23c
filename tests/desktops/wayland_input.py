"""Keys and the pointer of a Wayland desktop session, typed and moved by an
input client that runs in the root as the desktop's user (sway_input.py,
kwin_input.py: each speaks its compositor's own input protocol, with the
Python bindings pywayland-scanner makes in the root). The client takes one
command a line and answers each with "ok" once the compositor has taken it.

A session class takes this beside session.Desktop, calls start_input() in
its start(), and may set CLICK_PAUSE and KEY_PAUSE for a desktop that takes
input given too quickly as something else.
"""

import os
import shutil
import subprocess

from session import pause

HERE = os.path.dirname(os.path.abspath(__file__))
EVDEV = {"F8": 66, "F9": 67, "F10": 68, "F11": 87, "F12": 88, "Escape": 1, "Return": 28,
         "Down": 108, "Up": 103}
BUTTONS = {"left": 0x110, "right": 0x111}
BINDINGS = "/tmp/wayland-input"  # in the root: the bindings the client imports


class WaylandInput:
    CLICK_PAUSE = 0  # seconds between moving the pointer and pressing the button
    KEY_PAUSE = 0  # seconds between pressing a key and releasing it

    input = None

    def start_input(self, client, protocols, *args):
        """Starts client (a script of this folder) in the root, with the
        bindings of protocols (XML files, paths inside the root) and args
        after the bindings' folder; returns once it says it is ready."""
        for name in (client, "wayland_client.py"):
            shutil.copy(os.path.join(HERE, name), self.root.host_path("/tmp/" + name))
        for xml in protocols:
            self.root.run_as_user(["pywayland-scanner", "-i", xml, "-o", BINDINGS],
                                  dict(self.env, PKG_CONFIG="false"), check=True,
                                  stdout=subprocess.DEVNULL, stderr=self._log("input.log"))
        self.input = self.root.popen_as_user(
            ["python3", "/tmp/" + client, BINDINGS, *map(str, args)], self.env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log("input.log"),
            text=True, bufsize=1)
        self.started.append(self.input)
        answer = self.input.stdout.readline().strip()
        assert answer == "ready", f"the input client {client} said {answer!r}"

    def stop(self):
        super().stop()
        self.input = None

    def _send(self, command):
        self.input.stdin.write(command + "\n")
        answer = self.input.stdout.readline().strip()
        assert answer == "ok", f"the input client answered {answer!r} to {command!r}"

    def move(self, x, y):
        self._send(f"move {x} {y}")

    def _click(self, x, y, button):
        self.move(x, y)
        if self.CLICK_PAUSE:
            pause(self.CLICK_PAUSE)
        self._send(f"button {BUTTONS[button]} 1")
        self._send(f"button {BUTTONS[button]} 0")

    def right_click(self, x, y):
        self._click(x, y, "right")

    def left_click(self, x, y):
        self._click(x, y, "left")

    def key(self, name):
        self._send(f"key {EVDEV[name]} 1")
        if self.KEY_PAUSE:
            pause(self.KEY_PAUSE)
        self._send(f"key {EVDEV[name]} 0")
