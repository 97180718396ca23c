"""Runs inside the GNOME session, as its user, with the root's own python3-dbus:
the one connection on the session bus that the tests act through. One
request a line on standard input, one JSON answer a line on standard output:

    {"op": "call", "dest": ..., "path": ..., "iface": ..., "method": ...,
     "sig": "...", "args": [...]}              -> {"ok": true, "value": [...]}
    {"op": "get", "dest", "path", "iface", "prop"} -> {"ok": true, "value": ...}
    {"op": "owned", "name": ...}                -> {"ok": true, "value": bool}
    {"op": "screenshot", "path": ...}           -> {"ok": true, "value": [ok, path]}
    {"op": "remote_start"}                      -> {"ok": true, "value": session path}
    {"op": "key", "keysym": N}                  (pressed and released)
    {"op": "motion", "dx": .., "dy": ..}
    {"op": "button", "button": N}               (pressed and released)

Errors answer {"ok": false, "error": "..."}. Mutter's remote desktop session
belongs to the connection that made it, and the shell's screenshot call
answers only the owner of org.gnome.Screenshot, so both live here for the
whole session.
"""

import json
import sys

import dbus

CALL_TIMEOUT = 120  # seconds: the shell answers late on a loaded machine
MUTTER_RD = "org.gnome.Mutter.RemoteDesktop"
RD_PATH = "/org/gnome/Mutter/RemoteDesktop"
RD_SESSION = "org.gnome.Mutter.RemoteDesktop.Session"


def plain(value):
    """A D-Bus value as JSON can hold it."""
    if isinstance(value, (dbus.Boolean,)):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16,
                          dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return value


class Helper:
    def __init__(self):
        self.bus = dbus.SessionBus()
        self.session = None
        self.screenshot_name = False

    def call(self, dest, path, iface, method, sig="", args=()):
        return self.bus.call_blocking(dest, path, iface, method, sig, list(args),
                                      timeout=CALL_TIMEOUT)

    def remote(self, method, sig="", args=()):
        return self.call(MUTTER_RD, self.session, RD_SESSION, method, sig, args)

    def handle(self, req):
        op = req["op"]
        if op == "call":
            value = self.call(req["dest"], req["path"], req["iface"], req["method"],
                              req.get("sig", ""), req.get("args", []))
            return plain(value)
        if op == "get":
            return plain(self.call(req["dest"], req["path"], "org.freedesktop.DBus.Properties",
                                   "Get", "ss", [req["iface"], req["prop"]]))
        if op == "owned":
            return bool(self.bus.name_has_owner(req["name"]))
        if op == "screenshot":
            if not self.screenshot_name:
                got = self.bus.request_name("org.gnome.Screenshot",
                                            dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
                if got not in (dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER,
                               dbus.bus.REQUEST_NAME_REPLY_ALREADY_OWNER):
                    raise RuntimeError(f"org.gnome.Screenshot not ours ({got})")
                self.screenshot_name = True
            return plain(self.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                                   "org.gnome.Shell.Screenshot", "Screenshot", "bbs",
                                   [False, False, req["path"]]))
        if op == "remote_start":
            if self.session is None:
                self.session = str(self.call(MUTTER_RD, RD_PATH, MUTTER_RD, "CreateSession"))
                self.remote("Start")
            return self.session
        if op == "key":
            self.remote("NotifyKeyboardKeysym", "ub", [req["keysym"], True])
            self.remote("NotifyKeyboardKeysym", "ub", [req["keysym"], False])
            return None
        if op == "motion":
            self.remote("NotifyPointerMotionRelative", "dd", [req["dx"], req["dy"]])
            return None
        if op == "button":
            self.remote("NotifyPointerButton", "ib", [req["button"], True])
            self.remote("NotifyPointerButton", "ib", [req["button"], False])
            return None
        raise ValueError(f"unknown op {op!r}")

    def serve(self):
        print(json.dumps({"ok": True, "value": "ready"}), flush=True)
        for line in sys.stdin:
            if not line.strip():
                continue
            try:
                answer = {"ok": True, "value": self.handle(json.loads(line))}
            except Exception as error:  # told to the test, which decides
                answer = {"ok": False, "error": f"{type(error).__name__}: {error}"}
            print(json.dumps(answer), flush=True)
        if self.session is not None:
            try:
                self.remote("Stop")
            except dbus.DBusException:
                pass


if __name__ == "__main__":
    Helper().serve()
