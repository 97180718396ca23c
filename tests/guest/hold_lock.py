"""Holds a CD drive the way a disc burner does while it writes: opens the
device, locks its door (CDROM_LOCKDOOR 1) and keeps the descriptor open.
Prints "locked" once the lock is in place; lets go (unlocks, closes) when its
standard input ends.

    hold_lock.py /dev/sr0
"""

import fcntl
import os
import sys

CDROM_LOCKDOOR = 0x5329  # <linux/cdrom.h>


def main(device):
    fd = os.open(device, os.O_RDONLY | os.O_NONBLOCK)
    fcntl.ioctl(fd, CDROM_LOCKDOOR, 1)
    print("locked", flush=True)
    sys.stdin.read()
    fcntl.ioctl(fd, CDROM_LOCKDOOR, 0)
    os.close(fd)


if __name__ == "__main__":
    main(sys.argv[1])
