"""The drive menu's labels on the guest's real CD drives, where udev probes
each disc as it comes (udevd runs in the guest, stage2.sh): the menu takes a
disc's label from udev's database and does not read the drive for it, also
after QEMU's monitor changes or takes out the disc; what udev holds agrees
with what the drive gives when it is read; and without udev's database the
labels are read from the drives, side by side.

"Without a read" is the kernel's count of reads on the drive
(/sys/block/srN/stat) unchanged across the building of the menu. Order comes
from the order of trace lines; the times printed are for the report only.
"""

import os
import subprocess
import sys
import time
import unittest

import guest_desktop as g
from guest_desktop import wait_for

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROBE = os.path.join(ROOT, "build", "linux", "tests", "linux", "dorvo_label_probe")
WM_RBUTTONUP = 517


def reads(letter):
    """Reads completed and sectors read on the drive, as the kernel counts."""
    name = os.path.basename(g.DRIVES[letter][1])
    with open(f"/sys/block/{name}/stat") as f:
        fields = f.read().split()
    return int(fields[0]), int(fields[2])


def quiet():
    """Waits until nothing reads the drives (udev's and udisks2's probes of a
    new disc come in more than one event): five seconds with no read."""
    def still():
        before = {letter: reads(letter) for letter in g.DRIVES}
        time.sleep(5)
        return before == {letter: reads(letter) for letter in g.DRIVES}
    g.settle()
    wait_for(still, 180, "the drives' reads to stop")


def udev_properties(letter):
    done = g.run(["udevadm", "info", "--query=property", g.DRIVES[letter][1]], check=False)
    return dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)


def probe(letter):
    """(udev's label or None, the label read from the drive), as bytes."""
    done = g.run([PROBE, g.DRIVES[letter][1]])
    said = dict(line.partition(" ")[::2] for line in done.stdout.splitlines())
    udev = None if said["udev"] == "none" else bytes.fromhex(said["udev"])
    return udev, bytes.fromhex(said["read"])


def make_image(name, label, number):
    """A disc image in the share, where QEMU on the host finds it by the same
    path; label None: a volume ID of spaces, no label. Its modification
    date, which blkid gives as its UUID, tells it from every other image."""
    path = os.path.join(g.OUT, "discs", name)
    tree = path + ".d"
    os.makedirs(tree, exist_ok=True)
    with open(os.path.join(tree, "file.txt"), "w") as f:
        f.write("one file\n")
    volume_id = " " * 32 if label is None else label
    g.run(["xorriso", "-as", "mkisofs", "-input-charset", "UTF-8", "-J", "-V", volume_id,
           f"--modification-date=20261218140{number:03d}00", "-o", path, tree])
    subprocess.run(["rm", "-rf", tree], check=True)
    return path, f"2026-12-18-14-0{number // 60}-{number % 60:02d}-00"


def insert(letter, path, until):
    """Puts the image in the drive in place of whatever it holds (the disc
    taken out by force, as udev locks the door of a drive with a disc) and
    waits until udev's properties of the drive satisfy until."""
    if g.medium(letter) is not None:
        g.take_out(letter)
    g.monitor().execute("blockdev-change-medium", device=g.DRIVES[letter][0], filename=path,
                        format="raw")
    g.settle()
    wait_for(lambda: until(udev_properties(letter)), 180, f"udev to probe {path} in {letter}")


def holding(label):
    return lambda p: p.get("ID_CDROM_MEDIA") == "1" and p.get("ID_FS_LABEL_ENC") == label


def empty(letter):
    if g.medium(letter) is not None or g.tray_open(letter):
        g.take_out(letter)
        g.monitor().execute("blockdev-close-tray", device=g.DRIVES[letter][0])
    g.settle()


class Labels(unittest.TestCase):
    def setUp(self):
        g.reset_drives()
        empty("e")
        self.session = None

    def tearDown(self):
        if self.session is not None:
            self.session.stop()
        empty("e")

    def start(self, name):
        self.session = g.session(name)
        return self.session.start()

    def menu_texts(self, s):
        """Opens the menu, closes it and returns its drive items' texts with
        the trace lines of its building: its labels' notes, and the seconds
        from the right-click's delivery (its labels fetched ahead) to the
        menu (for the report)."""
        n, _ = s.open_menu()
        texts = [item["dwTypeData"] for item in s.menu_items(n)][:2]
        s.key("Escape")
        self.assertEqual(s.menu_choice(n), 0)
        track = s.trace.calls("TrackPopupMenu")[n - 1]
        click = [ln for ln in s.trace.notes(f"lParam={WM_RBUTTONUP}$") if ln.seq < track.seq][-1]
        ahead = [ln for ln in s.trace.notes("^labels fetched ahead$") if ln.seq < click.seq][-1]
        notes = [ln.text for ln in s.trace.notes("^label of ") if click.seq < ln.seq < track.seq]
        return texts, notes, track.time - ahead.time

    def unread_menu(self, s, expected, what):
        """The menu shows expected, both labels from udev, with no read of
        either drive while it was built."""
        quiet()
        before = {letter: reads(letter) for letter in g.DRIVES}
        texts, notes, seconds = self.menu_texts(s)
        after = {letter: reads(letter) for letter in g.DRIVES}
        self.assertEqual(texts, expected, what)
        self.assertEqual(notes, ["label of /dev/sr0 from udev (fetched ahead)",
                                 "label of /dev/sr1 from udev (fetched ahead)"], what)
        self.assertEqual(after, before, f"{what}: the kernel counted reads on a drive")
        print(f"\n    {what}: labels from udev, menu built in {seconds * 1000:.0f} ms",
              file=sys.stderr, flush=True)

    def test_labels_come_from_udev_without_a_read_also_after_a_disc_change(self):
        s = self.start("labels-udev")
        self.unread_menu(s, ["My Music (D:)", "No Disc (E:)"], "MY MUSIC in D, E empty")

        insert("d", g.DISCS["SECOND DISC"], holding("SECOND\\x20DISC"))
        self.unread_menu(s, ["Second Disc (D:)", "No Disc (E:)"], "after the monitor's change")

        # The tray open and the disc out: udev hears nothing of it until the
        # tray closes (the kernel reports no change meanwhile), and the drive
        # itself says it holds no disc.
        g.take_out("d")
        self.unread_menu(s, ["No Disc (D:)", "No Disc (E:)"], "after the monitor's eject")

        insert("e", g.DISCS["MY MUSIC"], holding("MY\\x20MUSIC"))
        self.unread_menu(s, ["No Disc (D:)", "My Music (E:)"], "a disc put in E")
        self.assertTrue(s.running(), s.program_output())

    def test_udev_and_the_drive_give_the_same_label(self):
        cases = [
            ("MY MUSIC", b"MY MUSIC"),
            (None, b""),
            ("ABCDEFGHIJKLMNOPQRSTUVWXYZ_01234", b"ABCDEFGHIJKLMNOPQRSTUVWXYZ_01234"),
            ("\u00c9T\u00c9", "\u00c9T\u00c9".encode()),  # from the Joliet tree
            ("Rock & Roll", b"Rock & Roll"),
            ("back\\slash", b"back\\slash"),
            ("\u65e5\u672c\u8a9e CD", "\u65e5\u672c\u8a9e CD".encode()),
            ("A LABEL LONGER THAN JOLIET KEEPS", b"A LABEL LONGER THAN JOLIET KEEPS"),
        ]
        for number, (volume_id, label) in enumerate(cases):
            with self.subTest(volume_id=volume_id):
                path, uuid = make_image(f"agree-{number}.iso", volume_id, number)
                insert("e", path, lambda p: p.get("ID_FS_UUID") == uuid)
                udev, read = probe("e")
                self.assertEqual(read, label, "read from the drive")
                self.assertEqual(udev, label, "udev's")

    def test_without_udev_the_drives_are_read_side_by_side(self):
        """The program with an empty /run/udev of its own (a mount namespace):
        both discs are read, fetched ahead of the menu together."""
        insert("e", g.DISCS["SECOND DISC"], holding("SECOND\\x20DISC"))
        out = g.case_dir("labels-read")
        wrapper = os.path.join(out, "no-udev.sh")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\nexec unshare --mount sh -c 'mount -t tmpfs none /run/udev"
                    f" && exec {os.path.join(ROOT, 'build', 'linux', 'dorvo')}'\n")
        os.chmod(wrapper, 0o755)
        self.session = g.DesktopSession(out, "xembed", None, program=wrapper,
                                        extra_env={"DORVO_UDISKS_TIMEOUT": "30"})
        s = self.session.start()
        before = {letter: reads(letter) for letter in g.DRIVES}
        texts, notes, seconds = self.menu_texts(s)
        after = {letter: reads(letter) for letter in g.DRIVES}
        self.assertEqual(texts, ["My Music (D:)", "Second Disc (E:)"])
        self.assertEqual(notes, ["label of /dev/sr0 from read (fetched ahead)",
                                 "label of /dev/sr1 from read (fetched ahead)"])
        for letter in g.DRIVES:
            self.assertGreater(after[letter][0], before[letter][0], f"{letter} was read")
        print(f"\n    without udev: labels read, menu built in {seconds * 1000:.0f} ms",
              file=sys.stderr, flush=True)


if __name__ == "__main__":
    unittest.main()
