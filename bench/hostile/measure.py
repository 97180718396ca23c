#!/usr/bin/python3
"""Dorvo against a buggy or hostile peer on its session bus: each case runs
the program (DORVO_LINUX_EXE, or the linux preset's build) in a private
desktop of its own (tests/e2e_linux/desktop_session.py: Xvfb, a private bus,
the tests' tray host, one disc image as D:), does one wrong thing to it and
says what became of the program:

  alive   whether it still answers a Properties.GetAll on its item
  opens   the door-opening commands it issued (mciSendStringA "set ... door
          open"; the hotkeys' free-running timers close doors on their own)
  chosen  the menu choices it acted on (TrackPopupMenu returning an item)
  lines   the lines it wrote to standard error (and stdout) after start
  raw     whether those lines hold a control character (ESC, CR, ...)
  answer  what the peer's call got back, or how the case ended

    /usr/bin/python3 bench/hostile/measure.py [CASE...]
"""

import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e_linux"))

import dbus  # noqa: E402
import dbus.lowlevel  # noqa: E402

from desktop_session import DesktopSession, new_workdir, wait_for  # noqa: E402

MENU = "com.canonical.dbusmenu"
ITEM = "org.kde.StatusNotifierItem"
PROPERTIES = "org.freedesktop.DBus.Properties"
WAYLAND = {"XDG_SESSION_TYPE": "wayland"}
CONTROL = re.compile(r"[\x00-\x08\x0b-\x1f\x7f]")


class Peer:
    """A connection of its own on the session's bus, sending messages of
    any signature."""

    def __init__(self, address):
        self.bus = dbus.bus.BusConnection(address)
        names = [str(n) for n in self.bus.list_names() if str(n).startswith(ITEM + "-")]
        self.item = names[0] if names else None

    def call(self, path, interface, member, signature="", values=(), timeout=10):
        message = dbus.lowlevel.MethodCallMessage(self.item, path, interface, member)
        if signature:
            message.append(*values, signature=signature)
        try:
            self.bus.send_message_with_reply_and_block(message, timeout)
            return "reply"
        except dbus.exceptions.DBusException as e:
            return e.get_dbus_name()

    def send(self, path, interface, member, signature="", values=()):
        message = dbus.lowlevel.MethodCallMessage(self.item, path, interface, member)
        if signature:
            message.append(*values, signature=signature)
        message.set_no_reply(True)
        self.bus.send_message(message)
        self.bus.flush()

    def alive(self):
        return self.call("/StatusNotifierItem", PROPERTIES, "GetAll", "s", [ITEM], 10) == "reply"

    def close(self):
        self.bus.close()


def clicked(item_id, signature="isvu"):
    first = str(item_id) if signature[0] == "s" else item_id
    return ("/MenuBar", MENU, "Event", signature,
            [first, "clicked", dbus.Int32(0, variant_level=1), 0])


def about_to_show(peer):
    return peer.call("/MenuBar", MENU, "AboutToShow", "i", [0])


# --- the cases -----------------------------------------------------------------------------
def malformed_call(path, interface, member, signature, values):
    def run(s, peer):
        return peer.call(path, interface, member, signature, values)
    return run


def click_as_string(s, peer):
    return peer.call(*clicked(1, "ssvu"))


def click_before_any_menu(s, peer):
    return peer.call(*clicked(1))


def two_clicks_one_showing(s, peer):
    shown = about_to_show(peer)
    first = peer.call(*clicked(1))
    time.sleep(2)  # the first click's door command goes out
    return f"{shown}, {first}, {peer.call(*clicked(1))}"


def asker_leaves(s, peer):
    """A panel asks for the menu and leaves the bus while it waits: whether
    the program's menu (TrackPopupMenu) ends within 10 s, and how the next
    panel's request is answered."""
    leaving = Peer(s.bus_address)
    leaving.send("/MenuBar", MENU, "AboutToShow", "i", [0])
    wait_for(lambda: s.trace.notes("^dbusmenu layout revision=1 "), 30, "the menu to be out")
    leaving.close()
    left = time.monotonic()
    ended = None
    while ended is None and time.monotonic() - left < 10:
        if [ret for call, ret in s.trace.results("TrackPopupMenu") if ret is not None]:
            ended = time.monotonic() - left
        time.sleep(0.1)
    waited = "menu still waiting after 10 s" if ended is None else f"menu ended after {ended:.1f} s"
    answer = peer.call("/MenuBar", MENU, "AboutToShow", "i", [0], timeout=30)
    restarted = bool(s.trace.notes("asked again while the menu waits"))
    return f"{waited}; next AboutToShow: {answer}" + (
        " (it had to end the old menu)" if restarted else "")


def portal_command(command):
    def run(s, peer):
        wait_for(lambda: s.trace.notes("^keys from the desktop portal: "), 30, "the bind")
        s.portal.send(command)
        time.sleep(2)
        return "sent"
    return run


def portal_start(s, peer):
    time.sleep(3)
    return "started"


CASES = {
    # A wrong argument type on the exported menu.
    "GetGroupProperties a(ii)as": (None, malformed_call(
        "/MenuBar", MENU, "GetGroupProperties", "a(ii)as", [[(1, 2)], []])),
    "EventGroup ai": (None, malformed_call("/MenuBar", MENU, "EventGroup", "ai", [[1, 2]])),
    "AboutToShowGroup a(ii)": (None, malformed_call(
        "/MenuBar", MENU, "AboutToShowGroup", "a(ii)", [[(0, 0)]])),
    "EventGroup a(ii)": (None, malformed_call("/MenuBar", MENU, "EventGroup", "a(ii)",
                                              [[(1, 2)]])),
    "GetLayout sis": (None, malformed_call("/MenuBar", MENU, "GetLayout", "sis", ["0", 1, ""])),
    "Activate ss": (None, malformed_call("/StatusNotifierItem", ITEM, "Activate", "ss",
                                         ["1", "2"])),
    "Properties.Get i": (None, malformed_call("/MenuBar", PROPERTIES, "Get", "i", [1])),
    # Clicks nobody chose.
    "clicked with a string id": (None, click_as_string),
    "clicked before any menu": (None, click_before_any_menu),
    "two clicks in one showing": (None, two_clicks_one_showing),
    # The panel leaving mid-menu.
    "asker leaves mid-menu": (None, asker_leaves),
    # The portal's malformed replies and signals.
    "portal bind shortcuts (as)": (["--malformed", "bind-shortcuts-as"], portal_start),
    "portal bind shortcuts a(ss)": (["--malformed", "bind-shortcuts-a(ss)"], portal_start),
    "portal trigger_description int": (["--malformed", "trigger-int"], portal_start),
    "portal ShortcutsChanged (oa(ss))": ([], portal_command("malformed changed-a(ss)")),
    "portal ShortcutsChanged (oas)": ([], portal_command("malformed changed-as")),
    "portal Activated (os)": ([], portal_command("malformed activated-short")),
    "portal version string": (["--malformed", "version-string"], portal_start),
    "portal session handle bad path": (["--malformed", "session-handle-bad-path"],
                                       portal_start),
    "portal trigger with escapes": (["--malformed", "trigger-escape"], portal_start),
}


def door_openings(s):
    return [c.string() for c in s.trace.calls("mciSendStringA") if c.string().endswith(" door open")]


def choices(s):
    return [r for _, r in s.trace.results("TrackPopupMenu") if r is not None and r.value != "0"]


def run(name):
    portal, action = CASES[name]
    workdir = new_workdir("hostile-" + re.sub(r"[^a-z0-9]+", "-", name.lower()))
    env = WAYLAND if portal is not None else None
    with DesktopSession(workdir, "sni", {"d": "MY MUSIC"}, extra_env=env, portal=portal).start() as s:
        time.sleep(1)
        # The portal's cases act at start: all their lines count.
        before = 0 if portal is not None else len(s.program_output().splitlines())
        peer = Peer(s.bus_address)
        try:
            answer = action(s, peer)
        except Exception as e:  # a peer call the program never answered
            answer = type(e).__name__ + ": " + str(e).splitlines()[0][:80]
        time.sleep(1)
        alive = s.running() and peer.alive()
        output = s.program_output().splitlines()[before:]
        peer.close()
        return {"case": name, "alive": alive, "opens": len(door_openings(s)),
                "chosen": len(choices(s)),
                "lines": len(output), "raw": any(CONTROL.search(line) for line in output),
                "answer": answer, "output": output}


def main():
    names = sys.argv[1:] or list(CASES)
    for name in names:
        result = run(name)
        print(f"{result['case']:34} alive={result['alive']!s:5} opens={result['opens']}"
              f" chosen={result['chosen']}"
              f" lines={result['lines']} raw={result['raw']!s:5} {result['answer']}", flush=True)
        for line in result["output"]:
            print("    | " + line.encode("unicode_escape").decode()[:160], flush=True)


if __name__ == "__main__":
    main()
