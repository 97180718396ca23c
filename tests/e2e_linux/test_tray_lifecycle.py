"""The tray through the desktop's life: panels that start after the
program, watchers that replace one another or refuse a registration at
first, XEmbed trays that come and go, and the keys a desktop's own
bindings give through `dorvo --key`.

Order comes from the order of the trace's lines and of the helpers' events,
never from time stamps.
"""

import os
import subprocess
import unittest

from desktop_session import NIM_ADD, DesktopSession, new_workdir, program_path, wait_for

DRIVES = {"d": "MY MUSIC", "e": None}
NO_DORVO = "dorvo: Dorvo is not running in this session; F12 was not given"
USAGE = "usage: dorvo --key KEY, where KEY is F8, F9, F10, F11 or F12"


def adds(s):
    return [c for c in s.trace.calls("Shell_NotifyIconA") if c.arg(0) == NIM_ADD]


def shown_via(s, via):
    return [n for n in s.trace.notes("^tray icon shown ") if n.text.endswith(" via=" + via)]


def door_strings(s, after=0):
    return [c.string() for c in s.trace.calls("mciSendStringA", after=after)]


class LifecycleTest(unittest.TestCase):
    def choose_d_from_panel(self, s, style="plasma"):
        """Opens the exported menu as the newest panel does and chooses D:
        its door opens."""
        before = len(s.sni.seen("layout"))
        s.sni.send(f"open {style}")
        items = wait_for(lambda: s.sni.seen("layout")[before:], 30, "the menu's layout")[-1]
        labels = [i["label"] for i in items["items"]]
        self.assertEqual(labels, ["My Music (D:)", "No Disc (E:)", "", "E_xit"])
        after = len(s.trace.lines())
        s.sni.send(f"click {items['items'][0]['id']} {style}")
        wait_for(lambda: "set DriveD door open" in door_strings(s, after), 30, "D's door to open")

    def test_a_watcher_that_comes_after_the_program_gets_the_item(self):
        """No tray at start (the icon waits as an XEmbed icon on X); a
        watcher that has no host yet changes nothing, and its host's
        registration brings the item, whose menu works."""
        with DesktopSession(new_workdir("life-late-watcher"), "none", DRIVES).start() as s:
            wait_for(lambda: shown_via(s, "XEmbed"), 30, "the icon waiting on X")
            s.add_sni("--no-host")
            wait_for(lambda: s.trace.notes("no host is registered$"), 30, "the watcher's answer")
            self.assertEqual(s.sni.seen("registered"), [], "no item before a host is there")
            s.sni.send("host")
            wait_for(lambda: s.sni.seen("registered"), 30, "the item's registration")
            wait_for(lambda: shown_via(s, "StatusNotifierItem"), 30, "the item's note")
            self.assertEqual(len(adds(s)), 2, "the icon added again after TaskbarCreated")
            self.assertTrue(s.trace.notes("^tray: TaskbarCreated"))
            self.choose_d_from_panel(s)
            self.assertEqual(s.sni.seen("error"), [])

    def test_from_xembed_to_a_watcher_that_appears(self):
        with DesktopSession(new_workdir("life-xembed-to-sni"), "xembed", DRIVES).start() as s:
            self.assertTrue(s.docked_icons())
            s.add_sni()
            wait_for(lambda: s.sni.seen("registered"), 30, "the item's registration")
            wait_for(lambda: not s.docked_icons(), 30, "the icon to leave the XEmbed tray")
            self.assertEqual(len(shown_via(s, "XEmbed")), 1)
            self.assertEqual(len(shown_via(s, "StatusNotifierItem")), 1)
            self.choose_d_from_panel(s, "gnome")

    def test_a_watcher_replaced_without_a_gap_gets_the_item_again(self):
        with DesktopSession(new_workdir("life-replaced"), "sni", DRIVES).start() as s:
            first = s.sni
            self.assertEqual(len(first.seen("registered")), 1)
            second = s.add_sni("--replace")
            wait_for(lambda: first.seen("name-lost"), 30, "the first watcher to lose its name")
            wait_for(lambda: second.seen("registered"), 30, "the registration with the second")
            self.assertEqual(len(adds(s)), 1, "the item stayed: no TaskbarCreated")
            self.choose_d_from_panel(s, "xfce")

    def test_a_refused_registration_is_tried_again(self):
        with DesktopSession(new_workdir("life-refused"), "sni", DRIVES,
                            sni_options=["--refuse", "2"]).start() as s:
            self.assertEqual(len(s.sni.seen("refused")), 2)
            self.assertEqual(len(s.sni.seen("registered")), 1)
            notes = s.trace.notes("registered with the watcher: ")
            self.assertEqual([n.text.rsplit(": ", 1)[1] for n in notes],
                             ["org.freedesktop.DBus.Error.NoReply"] * 2 + ["ok"])
            self.choose_d_from_panel(s)

    def test_a_new_xembed_tray_docks_the_icon_again(self):
        """The new trayer's window may have the old one's id: the X server
        reuses the ids of a client that has gone."""
        with DesktopSession(new_workdir("life-new-tray"), "xembed", DRIVES).start() as s:
            s.stop_trayer()
            s.start_trayer()
            wait_for(lambda: len(adds(s)) == 2, 30, "the icon added again")
            # The tray lays its icons out again as the old one leaves: the
            # icon is clicked once two looks find it in one place.
            seen = [None]

            def settled():
                now = [(w.x, w.y, w.width, w.height) for w in s.docked_icons()]
                last, seen[0] = seen[0], now
                return len(now) == 1 and now == last
            wait_for(settled, 30, "the icon docked in the new tray, in one place", poll=1)
            self.assertEqual(len(s.trace.notes("^tray selection: taken by ")), 1)
            n, _ = s.open_menu()
            s.key("Down", "Return")
            self.assertEqual(s.menu_choice(n), 1004)

    def test_the_key_command_gives_the_running_program_a_key(self):
        with DesktopSession(new_workdir("life-key"), "sni", DRIVES).start() as s:
            wait_for(lambda: s.trace.notes("^keys: serving "), 30, "the key command's name")
            after = len(s.trace.lines())
            done = subprocess.run([program_path(), "--key", "F12"], env=s.env(),
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            wait_for(lambda: "set Drivee door open" in door_strings(s, after), 30,
                     "F12 to open e:, the highest drive")
            wait_for(lambda: [n for n in s.trace.notes("^window shown name=Form1 ")
                              if n.seq > after], 30, "the notification")
            self.assertEqual(len(s.trace.notes("^key command F12 from ")), 1)
            for args, status, line in ((["--key", "F13"], 2, USAGE), (["--key"], 2, USAGE),
                                       (["--key", "F12", "F11"], 2, USAGE)):
                done = subprocess.run([program_path(), *args], env=s.env(), capture_output=True,
                                      text=True, timeout=60)
                self.assertEqual((done.returncode, done.stderr.strip()), (status, line), args)
            self.assertEqual(s.program_output().strip(), "")

    def test_the_key_command_with_no_program_running(self):
        with DesktopSession(new_workdir("life-key-none"), "sni", DRIVES).start() as s:
            s.process.kill()
            s.process.wait()
            wait_for(lambda: s.sni.seen("vanished"), 30, "the program to leave the bus")
            done = subprocess.run([program_path(), "--key", "F12"], env=s.env(),
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual((done.returncode, done.stderr.strip()), (1, NO_DORVO))
            env = {k: v for k, v in s.env().items() if k != "DBUS_SESSION_BUS_ADDRESS"}
            env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(s.workdir, "no-bus")
            done = subprocess.run([program_path(), "--key", "F12"], env=env,
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 1)
            self.assertTrue(done.stderr.startswith("dorvo: no session bus"), done.stderr)


if __name__ == "__main__":
    unittest.main()
