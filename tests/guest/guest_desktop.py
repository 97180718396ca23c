"""What the guest's tests share: the desktop's user, QEMU's monitor (reached
through the guest's second serial port), the drives as QEMU and udisks2 see
them, and a session of the Linux edition run as that user on a private Xvfb
with trayer's XEmbed tray (desktop_session.py's, with no DORVO_DRIVES, so the
program finds /dev/sr0 and /dev/sr1 itself).

QEMU names the drives ide0-cd0 (/dev/sr0, the program's D:) and ide1-cd0
(/dev/sr1, E:), each on an IDE channel of its own. Its DEVICE_TRAY_MOVED events and query-block are the truth
about the trays: the guest's own view of a drive is what is under test.
"""

import fcntl
import os
import re
import shutil
import subprocess
import sys
import termios
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e_linux"))
sys.path.insert(0, os.path.join(ROOT, "tests", "common"))
from desktop_session import DesktopSession  # noqa: E402
from hold_lock import CDROM_LOCKDOOR  # noqa: E402
from qmp import Qmp  # noqa: E402
from waiting import wait_for  # noqa: E402

OUT = os.environ.get("DORVO_GUEST_OUT", "/tmp")
USER = (2000, 2000, [24], "/home/desk")  # desk, in the cdrom group (stage2.sh)
OTHER_USER = (2001, 2001, [24], "/home/burner")
DRIVES = {"d": ("ide0-cd0", "/dev/sr0"), "e": ("ide1-cd0", "/dev/sr1")}
DISCS = {"MY MUSIC": os.path.join(OUT, "discs", "my-music.iso"),
         "SECOND DISC": os.path.join(OUT, "discs", "second-disc.iso")}
SERIAL = "/dev/ttyS1"
_qmp = None


def monitor():
    """QEMU's monitor, opened once: the host joins it to ttyS1 when it reads
    the line "qmp" there."""
    global _qmp
    if _qmp is None:
        fd = os.open(SERIAL, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        attributes = termios.tcgetattr(fd)
        attributes[4] = attributes[5] = termios.B115200
        termios.tcsetattr(fd, termios.TCSANOW, attributes)
        termios.tcflush(fd, termios.TCIOFLUSH)
        os.write(fd, b"qmp\n")
        _qmp = Qmp(fd, fd)
    return _qmp


def run(args, user=None, check=True, timeout=300, **kw):
    """A command, as root or as user ((uid, gid, groups, home)); its output."""
    spawn = {}
    if user is not None:
        spawn = dict(user=user[0], group=user[1], extra_groups=user[2],
                     env=dict(os.environ, HOME=user[3]))
    done = subprocess.run(args, capture_output=True, text=True, timeout=timeout, **spawn, **kw)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(args)}: status {done.returncode}: {done.stderr.strip()}")
    return done


# --- the drives ---------------------------------------------------------------------
def block(letter):
    return monitor().block(DRIVES[letter][0])


def tray_open(letter):
    return block(letter)["tray_open"]


def medium(letter):
    """The image in the drive, as QEMU has it, or None."""
    inserted = block(letter).get("inserted")
    return inserted["file"] if inserted else None


def locked(letter):
    """Whether the guest has locked the drive's door (PREVENT MEDIUM REMOVAL)."""
    return block(letter)["locked"]


def mounts(letter):
    """Where the drive's file system is mounted in the guest."""
    device = DRIVES[letter][1]
    with open("/proc/mounts") as f:
        # The kernel writes spaces and the like as octal escapes (\040).
        return [re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), line.split()[1])
                for line in f if line.split()[0] == device]


def udev_label(letter):
    """The disc's label as udev's probe has it (ID_FS_LABEL), or None."""
    done = run(["udevadm", "info", "--query=property", DRIVES[letter][1]], check=False)
    for line in done.stdout.splitlines():
        if line.startswith("ID_FS_LABEL_ENC="):
            return line.split("=", 1)[1].replace("\\x20", " ")
    return None


def settle():
    run(["udevadm", "settle", "--timeout=300"], check=False)


def reset_drives():
    """Both trays closed, MY MUSIC in D (nothing mounted), E empty; then waits
    until udev has probed the disc and locked D's door, as a desktop has it."""
    while mounts("d"):
        run(["umount", DRIVES["d"][1]])
    if medium("d") != DISCS["MY MUSIC"]:
        if not tray_open("d"):
            take_out("d")
        change_disc("MY MUSIC")
    for letter in DRIVES:
        if tray_open(letter):
            monitor().execute("blockdev-close-tray", device=DRIVES[letter][0])
    settle()
    wait_for(lambda: udev_label("d") == "MY MUSIC", 120, "udev to see MY MUSIC in D")
    if not locked("d"):
        # A program that unlocked the door (CDROM_LOCKDOOR 0) took udev's lock
        # with it; udev locks again at the drive's next event.
        run(["udevadm", "trigger", "--action=change", DRIVES["d"][1]])
        settle()
    wait_for(lambda: locked("d"), 120, "udev's lock on D's door")


def unlock(letter):
    """Lets go of the lock on the drive's door as root may (CDROM_LOCKDOOR 0),
    and waits until QEMU sees the door free."""
    fd = os.open(DRIVES[letter][1], os.O_RDONLY | os.O_NONBLOCK)
    try:
        fcntl.ioctl(fd, CDROM_LOCKDOOR, 0)
    finally:
        os.close(fd)
    wait_for(lambda: not locked(letter), 60, f"{letter}'s door unlocked")


def take_out(letter):
    """Opens the tray from outside, whatever the guest's lock, and takes the
    disc out, as a hand at a drive whose door a program cannot hold would."""
    monitor().execute("eject", device=DRIVES[letter][0], force=True)
    wait_for(lambda: medium(letter) is None, 60, f"{letter}'s disc out")


def change_disc(label, letter="d"):
    """Puts the disc labelled label in an open tray, which then closes."""
    monitor().execute("blockdev-change-medium", device=DRIVES[letter][0],
                      filename=DISCS[label], format="raw")


def mount_as_desktop(letter="d"):
    """Mounts the disc through udisks2 as the desktop's user, as an automounter
    does; returns the mount point."""
    done = run(["udisksctl", "mount", "--no-user-interaction", "-b", DRIVES[letter][1]],
               user=USER)
    wait_for(lambda: mounts(letter), 60, "the mount in /proc/mounts")
    return mounts(letter)[0], done.stdout.strip()


def report_tray_events(after, seconds):
    """Prints the trays' movements since event index after, for the report."""
    events = monitor().tray_events(after)
    moves = ", ".join(f"{d} {'opened' if o else 'closed'}" for _, d, o in events) or "none"
    print(f"\n    tray events: {moves} ({seconds:.0f} s)", file=sys.stderr, flush=True)


# --- the program ----------------------------------------------------------------------
def case_dir(name):
    """A fresh folder for a case's trace, logs and screenshots, in the share."""
    out = os.path.join(OUT, "cases", name)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    return out


def session(name):
    """A DesktopSession of the Linux edition as the desktop's user, finding
    the drives itself, in an XEmbed tray. Start it with .start()."""
    # udisks2 under emulation on a busy host takes up to about 5 s a call,
    # close to the program's own bound for a real machine.
    return DesktopSession(case_dir(name), "xembed", None, user=USER,
                          extra_env={"DORVO_UDISKS_TIMEOUT": "30"})
