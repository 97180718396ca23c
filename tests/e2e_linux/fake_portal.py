#!/usr/bin/python3
"""A desktop portal with global shortcuts for the tests: it owns
org.freedesktop.portal.Desktop on the session bus and serves
org.freedesktop.portal.GlobalShortcuts at /org/freedesktop/portal/desktop
the way the portal documents describe it: every call answers with a Request
object's path, made from the caller's unique name and its handle_token, and
the result follows as that object's Response signal.

Like xdg-desktop-portal 1.20 it also serves org.freedesktop.host.portal.Registry,
and ties each connection to an application id at its first call: the id
Register gave, if Register was that first call, else none. A later Register
fails. org.freedesktop.portal.Settings is there too (it holds no settings),
for the calls Qt's platform themes make.

It runs under Debian's /usr/bin/python3 (python3-dbus and python3-gi).

  options (how it answers):
    --bind accept|refuse|fail|error|silent|gnome
        BindShortcuts' Response: 0 with the triggers the caller preferred,
        1 (the user said no), 2 (failed), an error reply, or none at all;
        gnome as xdg-desktop-portal-gnome 48 answers: 2 at once for a
        caller without an application id, else 2 with the shortcuts listed
        and ShortcutsChanged with the same list after it
    --unassigned ID                  the bind leaves shortcut ID without a
                                     trigger (an empty trigger_description),
                                     as a desktop does whose other program
                                     holds the key; may be repeated
    --session accept|fail|silent     CreateSession's Response likewise
    --registry accept|fail|unknown-method|unknown-interface|unknown-object
        Register: takes the id, fails as a portal does that finds no
        desktop file for it, or answers with that D-Bus error as a portal
        without the Registry does
    --no-shortcuts                   a portal without GlobalShortcuts
    --early-response                 each Response before the call's reply,
                                     which only a caller that subscribed to
                                     the path before the call receives
    --malformed CASE                 a reply of another shape than the
        documents give: version-string (the version a string),
        response-signature (CreateSession's Response as (s)),
        session-handle-int, session-handle-bad-path (the session handle
        an integer, or a string that is no object path), bind-shortcuts-as
        (the bind's shortcuts as (as)), bind-shortcuts-a(ss) (as (a(ss))),
        trigger-int (each
        trigger_description an integer), trigger-escape (each a string of
        terminal control sequences)

  stdin, one command a line (for the session bound last):
    activate ID | deactivate ID      the Activated or Deactivated signal
    change ID TRIGGER...             ShortcutsChanged with a new trigger (the
                                     words after ID, such as "Press F7")
    unassign ID empty|missing        ShortcutsChanged with ID's trigger gone:
                                     an empty trigger_description, or none
    close-session                    the session's Closed signal
    malformed CASE                   a signal of another signature:
        changed-as (ShortcutsChanged as (oas)), changed-a(ss) (as
        (oa(ss))), changed-trigger-int (a
        trigger_description an integer), activated-string-session
        (Activated as (ssta{sv})), activated-short (Activated as (os)),
        deactivated-int-id (Deactivated as (oita{sv}))
    quit                             leave the bus (the name loses its owner)

  stdout, one JSON object a line, each with "event":
    ready, call, register, create_session, bind, response, shortcuts_changed,
    sent, session_closed, error
  Each call of a caller's is reported as "call" with its "sender" and
  "method" (interface.member) before anything else it causes; register,
  create_session and bind also say the caller's "app_id" and "earlier",
  the methods it called before.
"""

import argparse
import json
import os
import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
REGISTRY = "org.freedesktop.host.portal.Registry"
SETTINGS = "org.freedesktop.portal.Settings"
RESPONSE_CODES = {"accept": 0, "refuse": 1, "fail": 2, "gnome": 2}
NO_REGISTRY = {"unknown-method": "org.freedesktop.DBus.Error.UnknownMethod",
               "unknown-interface": "org.freedesktop.DBus.Error.UnknownInterface",
               "unknown-object": "org.freedesktop.DBus.Error.UnknownObject"}


def emit(event, **fields):
    print(json.dumps({"event": event, **fields}), flush=True)


def plain(value):
    """A D-Bus value as JSON can hold it."""
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, (dbus.Byte, dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64)):
        return int(value)
    return value


def failure(name, text):
    return dbus.exceptions.DBusException(text, name=name)


def path_element(sender):
    """The caller's unique name as the portal puts it in object paths."""
    return sender[1:].replace(".", "_")


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass

    @dbus.service.method(REQUEST)
    def Close(self):
        self.remove_from_connection()


class Session(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path
        self.shortcuts = {}  # id: trigger, or None for no trigger_description

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass

    @dbus.service.method(SESSION)
    def Close(self):
        emit("session_closed", session=self.path)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, options):
        super().__init__(bus, PATH)
        self.bus, self.options = bus, options
        self.session = None  # the one bound last
        self.calls = {}  # sender: the methods it called, in order
        self.app_ids = {}  # sender: its application id, "" for none

    def called(self, sender, method):
        """Notes a call; a connection's first call fixes its application id,
        as xdg-desktop-portal's lookup of the caller does."""
        sender = str(sender)
        earlier = self.calls.setdefault(sender, [])
        emit("call", sender=sender, method=method)
        earlier.append(method)
        self.app_ids.setdefault(sender, "")
        return earlier[:-1]

    def respond(self, path, code, results, malformed=None):
        """Sends the Response once the method's reply has gone, or at once;
        malformed: (signature, values) of a Response of another shape."""
        request = Request(self.bus, path)

        def send():
            if malformed:
                message = dbus.lowlevel.SignalMessage(path, REQUEST, "Response")
                message.append(*malformed[1], signature=malformed[0])
                self.bus.send_message(message)
            else:
                request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            emit("response", request=path, code=code)
            request.remove_from_connection()
            return False
        if self.options.early_response:
            send()
        else:
            GLib.idle_add(send)

    @dbus.service.method(REGISTRY, in_signature="sa{sv}", out_signature="",
                         sender_keyword="sender")
    def Register(self, app_id, options, sender=None):
        sender = str(sender)
        known = sender in self.app_ids
        earlier = self.called(sender, f"{REGISTRY}.Register")
        if known:
            raise failure("org.freedesktop.portal.Error.Failed", "Could not register app ID:"
                          " Connection already associated with an application ID")
        # A Register that fails leaves the connection's id to its next call.
        del self.app_ids[sender]
        mode = self.options.registry
        if mode in NO_REGISTRY:
            raise failure(NO_REGISTRY[mode], f"No such interface '{REGISTRY}'")
        if mode == "fail":
            raise failure("org.freedesktop.portal.Error.Failed",
                          f"Could not register app ID: App info not found for '{app_id}'")
        self.app_ids[sender] = str(app_id)
        emit("register", sender=sender, app_id=str(app_id), options=plain(options),
             earlier=earlier)

    @dbus.service.method(SETTINGS, in_signature="as", out_signature="a{sa{sv}}",
                         sender_keyword="sender")
    def ReadAll(self, namespaces, sender=None):
        self.called(sender, f"{SETTINGS}.ReadAll")
        return dbus.Dictionary({}, signature="sa{sv}")

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v", sender_keyword="sender")
    def Read(self, namespace, key, sender=None):
        self.called(sender, f"{SETTINGS}.Read")
        raise failure("org.freedesktop.portal.Error.NotFound", "Requested setting not found")

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v", sender_keyword="sender")
    def ReadOne(self, namespace, key, sender=None):
        self.called(sender, f"{SETTINGS}.ReadOne")
        raise failure("org.freedesktop.portal.Error.NotFound", "Requested setting not found")

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v",
                         sender_keyword="sender")
    def Get(self, interface, name, sender=None):
        self.called(sender, f"{PROPERTIES}.Get")
        if interface == SHORTCUTS and name == "version" and not self.options.no_shortcuts:
            if self.options.malformed == "version-string":
                return dbus.String("1", variant_level=1)
            return dbus.UInt32(1, variant_level=1)
        raise dbus.exceptions.DBusException(f"no property {interface}.{name}",
                                            name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        earlier = self.called(sender, f"{SHORTCUTS}.CreateSession")
        if self.options.no_shortcuts:
            raise dbus.exceptions.DBusException(
                "no such interface", name="org.freedesktop.DBus.Error.UnknownMethod")
        element = path_element(sender)
        request = f"{PATH}/request/{element}/{options['handle_token']}"
        session = f"{PATH}/session/{element}/{options['session_handle_token']}"
        emit("create_session", sender=str(sender), options=plain(options), request=request,
             session=session, app_id=self.app_ids[str(sender)], earlier=earlier)
        mode = self.options.session
        if mode != "silent":
            if mode == "accept":
                self.session = Session(self.bus, session)
            # The handle is a string, as the documents say it stays.
            handle = {"session-handle-int": dbus.Int32(5),
                      "session-handle-bad-path": dbus.String("not/a path\x1b[2J")
                      }.get(self.options.malformed, dbus.String(session))
            self.respond(request, RESPONSE_CODES[mode],
                         {"session_handle": handle} if mode == "accept" else {},
                         ("s", ["0"]) if self.options.malformed == "response-signature"
                         else None)
        return dbus.ObjectPath(request)

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        earlier = self.called(sender, f"{SHORTCUTS}.BindShortcuts")
        app_id = self.app_ids[str(sender)]
        request = f"{PATH}/request/{path_element(sender)}/{options['handle_token']}"
        emit("bind", sender=str(sender), session=str(session), shortcuts=plain(shortcuts),
             parent_window=str(parent_window), options=plain(options), request=request,
             app_id=app_id, earlier=earlier)
        mode = self.options.bind
        if mode == "error":
            raise dbus.exceptions.DBusException("the backend failed",
                                                name="org.freedesktop.portal.Error.Failed")
        if self.session is None or str(session) != self.session.path:
            raise dbus.exceptions.DBusException("no such session",
                                                name="org.freedesktop.portal.Error.NotFound")
        if mode == "silent":
            return dbus.ObjectPath(request)
        results = {}
        binds = mode == "accept" or (mode == "gnome" and app_id)
        if binds:
            for shortcut_id, properties in shortcuts:
                unassigned = str(shortcut_id) in self.options.unassigned
                self.session.shortcuts[str(shortcut_id)] = (
                    "" if unassigned else str(properties["preferred_trigger"]))
            results["shortcuts"] = self.listed()
            if self.options.malformed == "bind-shortcuts-as":
                results["shortcuts"] = dbus.Array(["open-drive-1"], signature="s")
            elif self.options.malformed == "bind-shortcuts-a(ss)":
                results["shortcuts"] = dbus.Array([("open-drive-1", "F12")], signature="(ss)")
        self.respond(request, RESPONSE_CODES[mode], results)
        if binds and mode == "gnome":
            GLib.idle_add(self.changed)
        return dbus.ObjectPath(request)

    def listed(self):
        def properties(shortcut_id, trigger):
            listed = {"description": shortcut_id}
            if self.options.malformed == "trigger-int":
                listed["trigger_description"] = dbus.Int32(12)
            elif self.options.malformed == "trigger-escape":
                listed["trigger_description"] = "\x1b[2J\x1b[31m\rdorvo: forged"
            elif trigger is not None:
                listed["trigger_description"] = trigger
            return dbus.Dictionary(listed, signature="sv")
        return dbus.Array([dbus.Struct((i, properties(i, t)))
                           for i, t in self.session.shortcuts.items()], signature="(sa{sv})")

    def changed(self):
        """ShortcutsChanged with every shortcut of the session."""
        self.ShortcutsChanged(dbus.ObjectPath(self.session.path), self.listed())
        emit("shortcuts_changed", shortcuts=plain(self.listed()))
        return False

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session, shortcuts):
        pass

    # --- the test's commands ---------------------------------------------------------------
    def command(self, words):
        if words[0] == "quit":
            return False
        if self.session is None:
            emit("error", text=f"{words[0]}: no session")
            return True
        session = dbus.ObjectPath(self.session.path)
        stamp = dbus.UInt64(GLib.get_monotonic_time() // 1000)
        no_options = dbus.Dictionary({}, signature="sv")
        if words[0] == "activate":
            self.Activated(session, words[1], stamp, no_options)
        elif words[0] == "deactivate":
            self.Deactivated(session, words[1], stamp, no_options)
        elif words[0] == "change":
            self.session.shortcuts[words[1]] = " ".join(words[2:])
            self.changed()
        elif words[0] == "unassign":
            self.session.shortcuts[words[1]] = "" if words[2] == "empty" else None
            self.changed()
        elif words[0] == "malformed":
            # A signal of another signature than the portal documents.
            name, signature, values = {
                "changed-as": ("ShortcutsChanged", "oas", [session, ["open-drive-1"]]),
                "changed-a(ss)": ("ShortcutsChanged", "oa(ss)", [session, [("open-drive-1",
                                                                            "F7")]]),
                "changed-trigger-int": ("ShortcutsChanged", "oa(sa{sv})", [session, [
                    ("open-drive-1", {"trigger_description": dbus.Int32(12)})]]),
                "activated-string-session": ("Activated", "ssta{sv}",
                                             [str(session), "open-drive-1", stamp, {}]),
                "activated-short": ("Activated", "os", [session, "open-drive-1"]),
                "deactivated-int-id": ("Deactivated", "oita{sv}", [session, 1, stamp, {}]),
            }[words[1]]
            message = dbus.lowlevel.SignalMessage(PATH, SHORTCUTS, name)
            message.append(*values, signature=signature)
            self.bus.send_message(message)
        elif words[0] == "close-session":
            self.session.Closed(no_options)
            self.session.remove_from_connection()
            self.session = None
        else:
            emit("error", text=f"unknown command {words[0]}")
            return True
        emit("sent", command=" ".join(words))
        return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind",
                        choices=("accept", "refuse", "fail", "error", "silent", "gnome"),
                        default="accept")
    parser.add_argument("--unassigned", action="append", default=[])
    parser.add_argument("--session", choices=("accept", "fail", "silent"), default="accept")
    parser.add_argument("--registry", choices=("accept", "fail", *NO_REGISTRY),
                        default="accept")
    parser.add_argument("--no-shortcuts", action="store_true")
    parser.add_argument("--early-response", action="store_true")
    # A reply or Response of another shape than the portal documents.
    parser.add_argument("--malformed", default=None,
                        choices=("version-string", "response-signature", "session-handle-int",
                                 "session-handle-bad-path", "bind-shortcuts-as",
                                 "bind-shortcuts-a(ss)", "trigger-int",
                                 "trigger-escape"))
    options = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, options)
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    pending = bytearray()

    def on_stdin(fd, _condition):
        # Every whole line that came: commands sent back to back arrive in
        # one read, and the descriptor does not wake us again for the rest.
        chunk = os.read(fd, 65536)
        pending.extend(chunk)
        while b"\n" in pending:
            end = pending.index(b"\n")
            words = pending[:end].decode().split()
            del pending[:end + 1]
            if words and not portal.command(words):
                chunk = b""
                break
        if not chunk:
            loop.quit()  # the process ends, and its name with its connection
            return False
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_stdin)
    emit("ready", unique_name=bus.get_unique_name())
    loop.run()
    del name


if __name__ == "__main__":
    main()
