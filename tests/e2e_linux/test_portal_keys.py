"""F12 on a Wayland desktop: the program started with XDG_SESSION_TYPE=wayland
binds its hotkeys through the tests' desktop portal (fake_portal.py) on the
session bus, and the portal's Activated signal alone, with no key pressed
on the X server, opens the highest drive and shows the notification. It
registers its application id first, on a connection Qt has not used, so a
portal that binds only for programs with an id (GNOME's) binds for it, and
it says which keys the desktop bound and each change to them. When the
portal refuses or leaves, the program says so once and the X server's keys
serve; they serve too while the desktop waits for the user.

Order comes from the order of the trace's lines.
"""

import unittest

from desktop_session import DesktopSession, new_workdir, wait_for

DRIVES = {"d": "MY MUSIC", "e": None}
VK_F11, VK_F12 = 0x7A, 0x7B
TRIGGERS = ["F12", "F11", "F10", "F9", "F8"]
WAYLAND = {"XDG_SESSION_TYPE": "wayland"}
# Qt's portal platform theme reads the portal's Settings on Qt's own
# session-bus connection as the application starts, as Qt 6.8's Unix
# services do on the real desktops (qt6-xdgdesktopportal-platformtheme).
PORTAL_THEME = {**WAYLAND, "QT_QPA_PLATFORMTHEME": "xdgdesktopportal"}
BOUND = ('dorvo: the desktop portal bound the hotkeys: open-drive-1 "F12", open-drive-2 "F11",'
         ' open-drive-3 "F10", open-drive-4 "F9", open-drive-5 "F8"')
X_KEYS = ("F8 to F12 come from the X server, and keys typed in Wayland windows will not"
          " reach Dorvo")


def said(s):
    """The program's own lines on standard error."""
    return [ln for ln in s.program_output().splitlines() if ln.startswith("dorvo: ")]


def e_opened(s, after):
    return [c for c in s.trace.calls("mciSendStringA", after=after)
            if c.string() == "set Drivee door open"]


def key_answers(s, key):
    """The trace's GetAsyncKeyState returns for key, each with its line."""
    return [(ret, int(ret.value, 16)) for call, ret in s.trace.results("GetAsyncKeyState")
            if ret is not None and call.arg(0) == key]


class PortalKeysTest(unittest.TestCase):
    def test_the_portals_shortcut_alone_opens_the_drive(self):
        out = new_workdir("portal-keys")
        with DesktopSession(out, "sni", DRIVES, extra_env={"XDG_SESSION_TYPE": "wayland"},
                            portal=[]).start() as s:
            bound = wait_for(lambda: s.trace.notes("^keys from the desktop portal: "), 30,
                             "the shortcuts to be bound")[0]
            # The portal's own report may reach us after the program's trace.
            (bind,) = wait_for(lambda: s.portal.seen("bind"), 30, "the portal's bind report")
            self.assertEqual([properties["preferred_trigger"]
                              for _, properties in bind["shortcuts"]], TRIGGERS)

            # A key typed on the X server while the portal gives the keys
            # reaches nothing: F11 would open d:.
            s.key("F11")
            s.portal.send("activate open-drive-1")
            activated = wait_for(lambda: s.trace.notes("^portal Activated open-drive-1$"), 30,
                                 "the Activated signal")[0]
            opened = wait_for(lambda: [c for c in s.trace.calls("mciSendStringA",
                                                                after=activated.seq)
                                       if c.string() == "set Drivee door open"], 30,
                              "F12's door commands for e:")[0]
            shown = wait_for(lambda: s.trace.notes("^window shown name=Form1 "), 30,
                             "the notification")[0]
            s.portal.send("deactivate open-drive-1")
            wait_for(lambda: s.trace.notes("^portal Deactivated open-drive-1$"), 30,
                     "the Deactivated signal")
            wait_for(lambda: s.trace.notes("^window destroyed name=Form1 "), 30,
                     "the notification to unload")

            self.assertLess(bound.seq, activated.seq)
            self.assertLess(activated.seq, opened.seq)
            self.assertLess(opened.seq, shown.seq)
            # F12 first answered down after the portal's Activated, and F11
            # never did.
            f12 = [ret for ret, state in key_answers(s, VK_F12) if state]
            self.assertTrue(f12 and f12[0].seq > activated.seq, "F12 came from the portal")
            self.assertEqual([ret for ret, state in key_answers(s, VK_F11) if state], [],
                             "F11 pressed on X while the portal serves")
            self.assertNotIn("set Drived door open",
                             [c.string() for c in s.trace.calls("mciSendStringA")])
            self.assertNotIn("Wayland windows", s.program_output(), "no fall-back reported")
            self.assertEqual(said(s), [BOUND])

    def test_a_portal_that_needs_the_application_id_binds_and_tells_of_changes(self):
        """As GNOME 48: a caller without an id gets response 2 at once; one
        with an id gets 2 with the shortcuts listed, then ShortcutsChanged."""
        with DesktopSession(new_workdir("portal-keys-app-id"), "sni", DRIVES,
                            extra_env=PORTAL_THEME, portal=["--bind", "gnome"]).start() as s:
            (bind,) = wait_for(lambda: s.portal.seen("bind"), 30, "the bind")
            self.assertEqual(bind["earlier"][:1], ["org.freedesktop.host.portal.Registry.Register"],
                             "Register first on the connection of the bind")
            app_id = s.trace.notes("^portal Register ")[0].text.split()[-1]
            self.assertEqual(bind["app_id"], app_id, "the bind made under the id registered")
            # Qt's theme called the portal too, on a connection of Qt's.
            wait_for(lambda: [e for e in s.portal.seen("call") if e["sender"] != bind["sender"]],
                     30, "Qt's portal theme to read the portal's Settings (is"
                     " qt6-xdgdesktopportal-platformtheme installed?)")
            wait_for(lambda: s.trace.notes("^keys from the desktop portal: "), 30,
                     "the shortcuts to be bound")
            wait_for(lambda: s.trace.notes("^portal changed "), 30,
                     "the ShortcutsChanged that follows the bind")

            s.portal.send("activate open-drive-1")
            activated = wait_for(lambda: s.trace.notes("^portal Activated open-drive-1$"), 30,
                                 "the Activated signal")[0]
            wait_for(lambda: e_opened(s, activated.seq), 30, "F12's door commands for e:")
            s.portal.send("deactivate open-drive-1")

            for command in ("change open-drive-1 Press F7", "unassign open-drive-2 empty"):
                told = len(s.trace.notes("^keys from the desktop portal: "))
                s.portal.send(command)
                wait_for(lambda: len(s.trace.notes("^keys from the desktop portal: ")) > told,
                         30, f"the program to take {command!r}")
            self.assertEqual(said(s), [
                BOUND,
                'dorvo: the desktop changed the hotkeys: open-drive-1 "Press F7",'
                ' open-drive-2 "F11", open-drive-3 "F10", open-drive-4 "F9", open-drive-5 "F8"',
                'dorvo: the desktop changed the hotkeys: open-drive-1 "Press F7",'
                ' open-drive-3 "F10", open-drive-4 "F9", open-drive-5 "F8"; unassigned:'
                " open-drive-2 (give them keys in the desktop's keyboard settings)"])

    def test_the_x_keys_serve_while_the_desktop_asks_the_user(self):
        """GNOME's "Add Keyboard Shortcuts" window: the bind has no answer
        until the user clicks."""
        with DesktopSession(new_workdir("portal-keys-asking"), "sni", DRIVES,
                            extra_env=WAYLAND, portal=["--bind", "silent"]).start() as s:
            wait_for(lambda: s.portal.seen("bind"), 30, "the bind")
            asked = wait_for(lambda: s.trace.notes("^portal BindShortcuts "), 30,
                             "the bind in the trace")[0]
            s.hold_key_until("F12", lambda: e_opened(s, asked.seq), 30, "F12 on X to open e:")
            self.assertEqual(s.trace.notes("^keys from (X|the desktop portal): "), [],
                             "neither bound nor fallen back")
            self.assertEqual(said(s), [])


    def test_without_the_portal_the_x_keys_serve(self):
        no_id = ("dorvo: the desktop portal did not register the application id {app_id}"
                 " (org.freedesktop.portal.Error.Failed: Could not register app ID: App info not"
                 " found for '{app_id}'); desktops that need it will bind no hotkeys")
        no_bind = "dorvo: the desktop portal could not bind the global shortcuts (response 2); "
        cases = [("refused", ["--bind", "refuse"], None,
                  ["dorvo: the desktop refused the global shortcuts F8 to F12; " + X_KEYS]),
                 ("portal-left", [], "quit",
                  [BOUND, "dorvo: the desktop portal left the session bus; " + X_KEYS]),
                 # GNOME's backend for a program without an id.
                 ("no-registry", ["--registry", "unknown-method", "--bind", "gnome"], None,
                  [no_bind + X_KEYS]),
                 ("no-desktop-file", ["--registry", "fail", "--bind", "gnome"], None,
                  [no_id, no_bind + X_KEYS])]
        for name, options, ending, lines in cases:
            with self.subTest(name), DesktopSession(
                    new_workdir(f"portal-keys-{name}"), "sni", DRIVES, extra_env=WAYLAND,
                    portal=options).start() as s:
                if ending is not None:
                    wait_for(lambda: s.trace.notes("^keys from the desktop portal: "), 30,
                             "the shortcuts to be bound")
                    s.portal.send(ending)
                fallback = wait_for(lambda: s.trace.notes("^keys from X: "), 30,
                                    "the fall-back to X's keys")[0]
                s.hold_key_until("F12", lambda: e_opened(s, fallback.seq), 30,
                                 "F12 on X to open e:")
                app_id = s.trace.notes("^portal Register ")[0].text.split()[-1]
                self.assertEqual(said(s), [ln.format(app_id=app_id) for ln in lines],
                                 "said once")


if __name__ == "__main__":
    unittest.main()
