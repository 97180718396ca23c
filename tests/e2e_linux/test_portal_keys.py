"""F12 on a Wayland desktop: the program started with XDG_SESSION_TYPE=wayland
binds its hotkeys through the tests' desktop portal (fake_portal.py) on the
session bus, and the portal's Activated signal alone, with no key pressed
on the X server, opens the highest drive and shows the notification. When
the portal refuses or leaves, the program says so once and the X server's
keys serve.

Order comes from the order of the trace's lines.
"""

import unittest

from desktop_session import DesktopSession, new_workdir, wait_for

DRIVES = {"d": "MY MUSIC", "e": None}
VK_F11, VK_F12 = 0x7A, 0x7B
TRIGGERS = ["F12", "F11", "F10", "F9", "F8"]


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


    def test_without_the_portal_the_x_keys_serve(self):
        cases = [("refused", ["--bind", "refuse"], None,
                  "dorvo: the desktop refused the global shortcuts F8 to F12; "),
                 ("portal-left", [], "quit",
                  "dorvo: the desktop portal left the session bus; ")]
        for name, options, ending, said in cases:
            with self.subTest(name), DesktopSession(
                    new_workdir(f"portal-keys-{name}"), "sni", DRIVES,
                    extra_env={"XDG_SESSION_TYPE": "wayland"}, portal=options).start() as s:
                if ending is not None:
                    wait_for(lambda: s.trace.notes("^keys from the desktop portal: "), 30,
                             "the shortcuts to be bound")
                    s.portal.send(ending)
                fallback = wait_for(lambda: s.trace.notes("^keys from X: "), 30,
                                    "the fall-back to X's keys")[0]
                s.hold_key_until("F12", lambda: [
                    c for c in s.trace.calls("mciSendStringA", after=fallback.seq)
                    if c.string() == "set Drivee door open"], 30, "F12 on X to open e:")
                lines = [ln for ln in s.program_output().splitlines() if "Wayland" in ln]
                self.assertEqual(lines, [said + "F8 to F12 come from the X server, and keys typed"
                                         " in Wayland windows will not reach Dorvo"], "said once")


if __name__ == "__main__":
    unittest.main()
