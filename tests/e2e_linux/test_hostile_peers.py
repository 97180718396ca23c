"""The Linux edition against buggy and hostile peers on its session bus: a
connection of the test's own calls the tray item and its menu with
arguments of the wrong types and clicks nobody chose, the tests' portal
(fake_portal.py) answers and signals in shapes the portal documents do not
give, a stranger sends the portal's signals, and a panel leaves the bus
while its menu waits.

After each case the program must still answer (Properties.Get on its item),
must have moved no door (no "set Drive? door" in the trace that the case
did not ask for) and must have written nothing to standard error but its
own lines ("dorvo: ..."), with any control character from outside made
visible. Order comes from the order of the trace's lines.
"""

import os
import re
import time
import unittest

import dbus
import dbus.lowlevel

from desktop_session import DesktopSession, new_workdir, wait_for

MENU = "com.canonical.dbusmenu"
ITEM = "org.kde.StatusNotifierItem"
PROPERTIES = "org.freedesktop.DBus.Properties"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
INVALID_ARGS = "org.freedesktop.DBus.Error.InvalidArgs"
DRIVES = {"d": "MY MUSIC", "e": None}
WAYLAND = {"XDG_SESSION_TYPE": "wayland"}
CONTROL = re.compile(r"[\x00-\x08\x0b-\x1f\x7f]")
DOOR = re.compile(r"^set Drive. door ")
ZERO = dbus.Int32(0, variant_level=1)


class Peer:
    """A connection of the test's own on the session's bus that sends
    messages of any signature."""

    def __init__(self, address):
        self.bus = dbus.bus.BusConnection(address)
        names = [str(n) for n in self.bus.list_names() if str(n).startswith(ITEM + "-")]
        assert names, "the program's item is on the bus"
        self.item = names[0]

    def message(self, path, interface, member, signature, values):
        message = dbus.lowlevel.MethodCallMessage(self.item, path, interface, member)
        if signature:
            message.append(*values, signature=signature)
        return message

    def call(self, path, interface, member, signature="", values=(), timeout=30):
        """"reply", or the name of the error the call got."""
        try:
            self.bus.send_message_with_reply_and_block(
                self.message(path, interface, member, signature, values), timeout)
            return "reply"
        except dbus.exceptions.DBusException as e:
            return e.get_dbus_name()

    def send(self, path, interface, member, signature="", values=()):
        message = self.message(path, interface, member, signature, values)
        message.set_no_reply(True)
        self.bus.send_message(message)
        self.bus.flush()

    def signal(self, path, interface, member, signature, values):
        message = dbus.lowlevel.SignalMessage(path, interface, member)
        message.append(*values, signature=signature)
        self.bus.send_message(message)
        self.bus.flush()

    def status(self):
        try:
            return str(self.bus.call_blocking(self.item, "/StatusNotifierItem", PROPERTIES, "Get",
                                              "ss", [ITEM, "Status"], timeout=30))
        except dbus.exceptions.DBusException as e:
            return e.get_dbus_name()

    def close(self):
        self.bus.close()


def clicked(item_id, signature="isvu"):
    return ("/MenuBar", MENU, "Event", signature, [item_id, "clicked", ZERO, 0])


# (case, path, interface, member, signature, values, the answer): each a call
# of another signature than the method takes, answered with InvalidArgs.
MALFORMED_CALLS = [
    ("GetLayout with a string parent", "/MenuBar", MENU, "GetLayout", "sias", ["0", -1, []]),
    ("GetLayout without arguments", "/MenuBar", MENU, "GetLayout", "", []),
    ("GetGroupProperties with struct ids", "/MenuBar", MENU, "GetGroupProperties", "a(ii)as",
     [[(1, 2)], []]),
    ("GetGroupProperties with string ids", "/MenuBar", MENU, "GetGroupProperties", "asas",
     [["1"], []]),
    ("GetProperty with a struct id", "/MenuBar", MENU, "GetProperty", "(i)s", [(1,), "label"]),
    ("Event with a struct id", "/MenuBar", MENU, "Event", "(i)svu", [(1,), "clicked", ZERO, 0]),
    ("Event without its data", "/MenuBar", MENU, "Event", "is", [1, "clicked"]),
    ("EventGroup of integers", "/MenuBar", MENU, "EventGroup", "ai", [[1, 2]]),
    ("EventGroup of short structs", "/MenuBar", MENU, "EventGroup", "a(ii)", [[(1, 2)]]),
    ("EventGroup with string ids", "/MenuBar", MENU, "EventGroup", "a(ssvu)",
     [[("1", "clicked", ZERO, 0)]]),
    ("AboutToShow with a string", "/MenuBar", MENU, "AboutToShow", "s", ["0"]),
    ("AboutToShowGroup of structs", "/MenuBar", MENU, "AboutToShowGroup", "a(ii)", [[(0, 0)]]),
    ("AboutToShowGroup of a dictionary", "/MenuBar", MENU, "AboutToShowGroup", "a{ii}",
     [{0: 0}]),
    ("the menu's Properties.Get with an integer", "/MenuBar", PROPERTIES, "Get", "i", [1]),
    ("the menu's Properties.GetAll with a struct", "/MenuBar", PROPERTIES, "GetAll", "(s)",
     [(MENU,)]),
    ("ContextMenu with strings", "/StatusNotifierItem", ITEM, "ContextMenu", "ss", ["1", "2"]),
    ("Activate with a struct", "/StatusNotifierItem", ITEM, "Activate", "(ii)", [(1, 2)]),
    ("SecondaryActivate with one integer", "/StatusNotifierItem", ITEM, "SecondaryActivate", "i",
     [1]),
    ("Scroll with its arguments swapped", "/StatusNotifierItem", ITEM, "Scroll", "si",
     ["vertical", 1]),
    ("ProvideXdgActivationToken with an array", "/StatusNotifierItem", ITEM,
     "ProvideXdgActivationToken", "as", [["token"]]),
    ("the item's Properties.Get with a variant", "/StatusNotifierItem", PROPERTIES, "Get", "vs",
     [dbus.String(ITEM, variant_level=1), "Status"]),
    ("the item's Properties.Set", "/StatusNotifierItem", PROPERTIES, "Set", "ssv",
     [ITEM, "Status", dbus.String("Passive", variant_level=1)]),
]


class HostilePeerChecks:
    """What every case checks once it is done."""

    def output_lines(self, s):
        with open(os.path.join(s.workdir, "program.log"), "rb") as f:
            return f.read().decode("utf-8", "replace").splitlines()

    def doors(self, s):
        return [c for c in s.trace.calls("mciSendStringA") if DOOR.match(c.string())]

    def check_unharmed(self, s, peer, case, doors_before, lines_before, expected_lines=0):
        self.assertTrue(s.running(), f"{case}: the program ended: {s.program_output()}")
        self.assertEqual(peer.status(), "Active", f"{case}: the item answers")
        self.assertEqual([c.string() for c in self.doors(s)[doors_before:]], [],
                         f"{case}: no door moved")
        new = self.output_lines(s)[lines_before:]
        for line in new:
            self.assertTrue(line.startswith("dorvo: "), f"{case}: a line not of Dorvo's: {line!r}")
            self.assertIsNone(CONTROL.search(line), f"{case}: a raw control character: {line!r}")
        if expected_lines is not None:
            self.assertEqual(len(new), expected_lines, f"{case}: lines on standard error: {new}")
        return new


class MalformedCallsTest(HostilePeerChecks, unittest.TestCase):
    def live_session(self, sessions):
        """The session the cases run in, started anew (a program of its own)
        when the program of the last one has ended, so that a case that
        ends the program does not hide the cases after it."""
        if sessions and sessions[-1][0].running():
            return sessions[-1]
        s = DesktopSession(new_workdir(f"hostile-calls-{len(sessions) + 1}"), "sni", DRIVES)
        sessions.append((s, None))
        s.start()
        sessions[-1] = (s, Peer(s.bus_address))
        return sessions[-1]

    def test_malformed_calls_and_clicks_nobody_chose(self):
        sessions = []
        try:
            # Before any menu was ever shown, a click opens nothing.
            with self.subTest(case="clicked before any menu"):
                s, peer = self.live_session(sessions)
                doors, lines = len(self.doors(s)), len(self.output_lines(s))
                self.assertEqual(peer.call(*clicked(1)), "reply")
                self.assertEqual(peer.call(*clicked(1)), "reply")
                time.sleep(2)  # a door command it would send goes out meanwhile
                self.check_unharmed(s, peer, "clicked before any menu", doors, lines)

            for case, path, interface, member, signature, values in MALFORMED_CALLS:
                with self.subTest(case=case):
                    s, peer = self.live_session(sessions)
                    doors, lines = len(self.doors(s)), len(self.output_lines(s))
                    self.assertEqual(peer.call(path, interface, member, signature, values),
                                     INVALID_ARGS, case)
                    self.check_unharmed(s, peer, case, doors, lines)

            # A showing: the panel asks, reads the layout, and clicks. The
            # string id, the unknown ids and the second click of the same
            # showing are ignored; the first click of D opens it.
            with self.subTest(case="clicks in one showing"):
                s, peer = self.live_session(sessions)
                doors, lines = len(self.doors(s)), len(self.output_lines(s))
                self.assertEqual(peer.call("/MenuBar", MENU, "AboutToShow", "i", [0]), "reply")
                self.assertEqual(peer.call("/MenuBar", MENU, "GetLayout", "iias", [0, -1, []]),
                                 "reply")
                for case, answer in ((clicked("1", "ssvu"), INVALID_ARGS),
                                     (clicked(99), "reply"), (clicked(-1), "reply")):
                    self.assertEqual(peer.call(*case), answer, case)
                time.sleep(2)
                self.check_unharmed(s, peer, "clicks on no item of the layout", doors, lines)
                self.assertEqual(peer.call(*clicked(1)), "reply")
                wait_for(lambda: self.doors(s)[doors:], 30, "D's door to open")
                self.assertEqual(peer.call(*clicked(1)), "reply")
                self.assertEqual(peer.call("/MenuBar", MENU, "EventGroup", "a(isvu)",
                                           [[(1, "clicked", ZERO, 0)]]), "reply")
                time.sleep(2)
                self.check_unharmed(s, peer, "two more clicks in the same showing",
                                    len(self.doors(s)), lines)
                self.assertEqual([c.string() for c in self.doors(s)[doors:]],
                                 ["set DriveD door open"], "one door moved, once")
        finally:
            for s, peer in sessions:
                if peer is not None:
                    peer.close()
                s.stop()

    def test_a_panel_that_leaves_while_its_menu_waits(self):
        """The menu's wait ends when the panel that asked leaves the bus, so
        the next panel's request is served."""
        with DesktopSession(new_workdir("hostile-leaving"), "sni", DRIVES).start() as s:
            peer = Peer(s.bus_address)
            try:
                leaving = Peer(s.bus_address)
                leaving.send("/MenuBar", MENU, "AboutToShow", "i", [0])
                wait_for(lambda: s.trace.notes("^dbusmenu layout revision=1 "), 30,
                         "the menu to be out for the leaving panel")
                tracked = len(s.trace.calls("TrackPopupMenu"))
                leaving.close()
                wait_for(lambda: len([r for _, r in s.trace.results("TrackPopupMenu")
                                      if r is not None]) >= tracked, 30,
                         "the menu's wait to end once its panel left")
                doors, lines = len(self.doors(s)), len(self.output_lines(s))
                s.sni.send("open xfce")
                wait_for(lambda: s.sni.seen("reply", method="AboutToShow"), 30,
                         "the next panel's AboutToShow answered")
                layout = wait_for(lambda: s.sni.seen("layout"), 30, "its layout")[-1]
                self.assertEqual(layout["items"][0]["label"], "My Music (D:)")
                self.check_unharmed(s, peer, "a panel left mid-menu", doors, lines)
                # The menu works again: a click there opens D.
                s.sni.send(f"click {layout['items'][0]['id']} xfce")
                wait_for(lambda: [c for c in self.doors(s)[doors:]
                                  if c.string() == "set DriveD door open"], 30, "D to open")
            finally:
                peer.close()

    def test_a_watcher_that_replaces_the_old_one_without_a_gap(self):
        """A watcher that takes the name over (the old one allowed it, the
        new one asked to replace it) gets the item's registration."""
        with DesktopSession(new_workdir("hostile-watcher"), "sni", DRIVES).start() as s:
            second = s.add_sni("--replace")
            wait_for(lambda: second.seen("registered"), 30,
                     "the item to register with the watcher that replaced the old one")
            peer = Peer(s.bus_address)
            try:
                self.assertEqual(peer.status(), "Active")
            finally:
                peer.close()


# (fake_portal.py's --malformed case, what its line on standard error must
# hold, if any): replies and Responses of shapes the documents do not give.
MALFORMED_PORTAL = [
    ("version-string", None),
    ("response-signature", None),
    ("session-handle-int", None),
    ("session-handle-bad-path", None),
    ("bind-shortcuts-as", None),
    ("trigger-int", None),
    ("trigger-escape", "\\x1b[2J"),
]

# fake_portal.py's malformed signals, and the test's own from a stranger.
MALFORMED_SIGNALS = ["changed-as", "changed-trigger-int", "activated-string-session",
                     "activated-short", "deactivated-int-id"]


class MalformedPortalTest(HostilePeerChecks, unittest.TestCase):
    def test_malformed_replies(self):
        for case, shown in MALFORMED_PORTAL:
            with self.subTest(case=case), DesktopSession(
                    new_workdir(f"hostile-portal-{case}"), "sni", DRIVES, extra_env=WAYLAND,
                    portal=["--malformed", case]).start() as s:
                # The portal's part is over when the program says how it ended.
                wait_for(lambda: [ln for ln in self.output_lines(s) if "portal" in ln], 60,
                         "the program's word on the portal")
                time.sleep(1)
                peer = Peer(s.bus_address)
                try:
                    said = self.check_unharmed(s, peer, case, 0, 0, expected_lines=None)
                    self.assertEqual(len([ln for ln in said if "portal" in ln]), 1,
                                     f"{case}: one line on the portal: {said}")
                    if shown:
                        self.assertTrue(any(shown in ln for ln in said),
                                        f"{case}: {shown!r} visible in {said}")
                finally:
                    peer.close()

    def test_malformed_signals_from_the_portal_and_from_a_stranger(self):
        with DesktopSession(new_workdir("hostile-portal-signals"), "sni", DRIVES,
                            extra_env=WAYLAND, portal=[]).start() as s:
            wait_for(lambda: s.trace.notes("^keys from the desktop portal: "), 60, "the bind")
            (bind,) = wait_for(lambda: s.portal.seen("bind"), 30, "the portal's bind")
            session = bind["session"]
            peer = Peer(s.bus_address)
            try:
                for case in MALFORMED_SIGNALS:
                    with self.subTest(case=case):
                        doors, lines = len(self.doors(s)), len(self.output_lines(s))
                        sent = len(s.portal.seen("sent"))
                        s.portal.send(f"malformed {case}")
                        wait_for(lambda: len(s.portal.seen("sent")) > sent, 30, "the signal")
                        time.sleep(1)
                        self.check_unharmed(s, peer, case, doors, lines, expected_lines=None)
                # A stranger's Activated for the real session moves nothing,
                # nor its Closed for it.
                doors, lines = len(self.doors(s)), len(self.output_lines(s))
                peer.signal(PORTAL_PATH, SHORTCUTS, "Activated", "osta{sv}",
                            [session, "open-drive-1", 0, {}])
                peer.signal(session, "org.freedesktop.portal.Session", "Closed", "a{sv}", [{}])
                peer.signal(PORTAL_PATH, SHORTCUTS, "ShortcutsChanged", "oa(sa{sv})",
                            [session, [("open-drive-1", {"trigger_description": "\x1b[2J"})]])
                time.sleep(3)
                self.check_unharmed(s, peer, "a stranger's signals", doors, lines)
                self.assertEqual(s.trace.notes("^portal Activated"), [],
                                 "the stranger's Activated was not taken")
                # The portal itself still gives the keys.
                s.portal.send("activate open-drive-1")
                wait_for(lambda: s.trace.notes("^portal Activated open-drive-1$"), 30,
                         "the portal's own Activated")
            finally:
                peer.close()


if __name__ == "__main__":
    unittest.main()
