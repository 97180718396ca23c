"""The Linux edition on the guest's real CD drives (the kernel's sr driver on
QEMU's ATAPI drives), run by the desktop's ordinary user beside udev (which
locks a drive's door while a disc is in) and udisks2, finding the drives
itself: D: is /dev/sr0 with the disc MY MUSIC, E: is /dev/sr1, empty.

QEMU's tray events are the truth for the doors; the program's trace says
which command did what. Order comes from the order of trace lines and of
QEMU's events, never from clocks. The hotkeys' close timers send
"set Drived door closed" (lower case) every ten seconds, and MCI aliases
ignore case, so a timer may close a door the menu opened.
"""

import subprocess
import sys
import time
import unittest

import guest_desktop as g
from guest_desktop import wait_for

MENU_D = 1004  # the first item: D:
ATTEMPTS = 4  # menu open-and-close rounds before a close timer's tick is blamed


def command_results(s, text):
    """(call, return) of each mciSendStringA with exactly this command."""
    return [(c, r) for c, r in s.trace.results("mciSendStringA") if c.string() == text]


def returned(s, text, n=1):
    """The n-th return of the command, once there is one."""
    def found():
        done = [r for c, r in command_results(s, text) if r is not None]
        return done[n - 1] if len(done) >= n else None
    return wait_for(found, 180, f"{text!r} to return (#{n})")


def calls_between(s, text, first, last):
    return [c for c, _ in command_results(s, text) if first < c.seq < last]


class DoorCase(unittest.TestCase):
    def setUp(self):
        self.began = time.monotonic()
        g.reset_drives()
        self.mark = g.monitor().last_seq()
        self.session = None

    def tearDown(self):
        g.report_tray_events(self.mark, time.monotonic() - self.began)
        if self.session is not None:
            self.session.stop()

    def start(self, name):
        self.session = g.session(name).start()
        return self.session

    def menu(self, s):
        """Opens the menu; returns its number and its items' texts."""
        n, _ = s.open_menu()
        return n, [item["dwTypeData"] for item in s.menu_items(n)]

    def choose_d(self, s):
        """Opens the menu and chooses D, its first item."""
        n, texts = self.menu(s)
        s.key("Down", "Return")
        self.assertEqual(s.menu_choice(n), MENU_D, texts)
        return n

    def dismiss(self, s):
        n, texts = self.menu(s)
        s.key("Escape")
        self.assertEqual(s.menu_choice(n), 0)
        return texts

    def moved(self, letter, after, to_open):
        """Waits for QEMU's event that the drive's tray opened (or closed)
        after event index after; returns the event's index."""
        device = g.DRIVES[letter][0]
        event = wait_for(lambda: next((e for e in g.monitor().tray_events(after, device)
                                       if e[2] == to_open), None), 120,
                         f"{device}'s tray to {'open' if to_open else 'close'}")
        return event[0]

    def opened(self, letter, after):
        return self.moved(letter, after, True)

    def closed(self, letter, after):
        return self.moved(letter, after, False)

    def assert_held_shut(self, s, command, n=1):
        """The n-th command returned an error and the tray of D did not move."""
        ret = returned(s, command, n)
        self.assertNotEqual(ret.value, "0", f"{command!r} must fail: the door did not move")
        self.assertFalse(g.tray_open("d"), "D's tray stays shut")
        self.assertEqual(g.monitor().tray_events(self.mark, g.DRIVES["d"][0]), [])

    def assert_carries_on(self, s):
        self.assertTrue(s.running(), s.program_output())
        self.assertIn("My Music (D:)", self.dismiss(s), "the next menu still works")
        self.assertEqual(s.trace.notes("^message box"), [], "no error report")


class MenuAndHotkeys(DoorCase):
    def test_menu_opens_and_closes_d_with_the_label_read_from_the_disc(self):
        s = self.start("menu-open-close")
        for attempt in range(1, ATTEMPTS + 1):
            # Right after a close timer's tick, and with the second menu asked
            # for at once, so that the menu's open and close may fit between
            # two ticks; the checks come after.
            ticks = len(command_results(s, "set Drived door closed"))
            wait_for(lambda: len(command_results(s, "set Drived door closed")) > ticks, 60,
                     "a close timer's tick")
            mark = g.monitor().last_seq()
            first = self.choose_d(s)
            self.choose_d(s)
            self.assertEqual(s.menu_items(first)[0]["dwTypeData"], "My Music (D:)")
            self.assertEqual(returned(s, "set DriveD door open", attempt).value, "0")
            opened = self.opened("d", mark)
            ret = returned(s, "set DriveD door closed", attempt)
            open_call = command_results(s, "set DriveD door open")[attempt - 1][0]
            close_call = command_results(s, "set DriveD door closed")[attempt - 1][0]
            if not calls_between(s, "set Drived door closed", open_call.seq, close_call.seq):
                # Nothing else closed D in between: the menu's close moved it.
                self.assertEqual(ret.value, "0")
                notes = [n for n in s.trace.notes("CDROMCLOSETRAY")
                         if close_call.seq < n.seq < ret.seq]
                self.assertTrue(notes and notes[0].text.endswith("=0"), notes)
                self.assertGreater(self.closed("d", opened), opened)
                return
            print(f"\n    round {attempt}: a close timer closed D first; again", file=sys.stderr)
            self.closed("d", opened)
        self.fail(f"a close timer closed D before the menu did in all {ATTEMPTS} rounds")

    def test_f12_opens_the_highest_drive_and_its_timer_closes_it(self):
        s = self.start("f12")
        mark = g.monitor().last_seq()
        s.hold_key_until("F12", lambda: command_results(s, "set Drivee door open"), 60,
                         "F12's open command for E")
        self.assertEqual(returned(s, "set Drivee door open").value, "0")
        opened = self.opened("e", mark)
        self.assertEqual(g.monitor().tray_events(mark, g.DRIVES["d"][0]), [], "D stays shut")
        self.closed("e", opened)
        first_open = command_results(s, "set Drivee door open")[0][0]
        closes = [c for c, r in command_results(s, "set Drivee door closed")
                  if c.seq > first_open.seq and r is not None and r.value == "0"]
        self.assertTrue(closes, "E's close timer sent its close after the open")


class LockedDoors(DoorCase):
    def test_a_disc_under_udevs_lock_opens(self):
        self.assertTrue(g.locked("d"), "udev has locked D's door")
        self.assertEqual(g.mounts("d"), [], "nothing mounted")
        s = self.start("udev-lock")
        self.choose_d(s)
        self.assertEqual(returned(s, "set DriveD door open").value, "0")
        self.opened("d", self.mark)

    def test_a_door_another_program_holds_stays_shut(self):
        holder = subprocess.Popen([sys.executable, "hold_lock.py", g.DRIVES["d"][1]],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                  user=g.OTHER_USER[0], group=g.OTHER_USER[1],
                                  extra_groups=g.OTHER_USER[2])
        try:
            self.assertEqual(holder.stdout.readline().strip(), "locked")
            s = self.start("held-lock")
            self.choose_d(s)
            self.assert_held_shut(s, "set DriveD door open")
            self.assert_carries_on(s)
        finally:
            holder.stdin.close()
            holder.wait(timeout=60)
            holder.stdout.close()


class Discs(DoorCase):
    def test_the_menu_follows_a_disc_taken_out_and_put_back(self):
        s = self.start("disc-change")
        self.assertEqual(self.dismiss(s)[:2], ["My Music (D:)", "No Disc (E:)"])
        g.take_out("d")
        self.assertEqual(self.dismiss(s)[0], "No Disc (D:)")
        g.change_disc("SECOND DISC")
        g.settle()
        wait_for(lambda: g.udev_label("d") == "SECOND DISC", 120, "udev to see SECOND DISC")
        self.assertEqual(self.dismiss(s)[0], "Second Disc (D:)")

    def test_a_disc_mounted_by_the_desktop_is_unmounted_and_ejected(self):
        where, said = g.mount_as_desktop()
        print(f"\n    {said}", file=sys.stderr)
        self.assertTrue(g.locked("d"), "the mount holds D's door")
        s = self.start("mounted")
        self.choose_d(s)
        self.opened("d", self.mark)
        self.assertEqual(returned(s, "set DriveD door open").value, "0")
        self.assertEqual(g.mounts("d"), [], f"{where} is unmounted")

    def test_a_busy_mount_stays_mounted_and_shut(self):
        where, _ = g.mount_as_desktop()
        busy = subprocess.Popen(["sleep", "100000"], cwd=where, user=g.USER[0],
                                group=g.USER[1])
        try:
            s = self.start("busy-mount")
            self.choose_d(s)
            self.assert_held_shut(s, "set DriveD door open")
            self.assertEqual(g.mounts("d"), [where], "the file system is still mounted")
            self.assert_carries_on(s)
        finally:
            busy.kill()
            busy.wait()


if __name__ == "__main__":
    unittest.main()
