"""Writes a cpio archive in the kernel's initramfs format ("newc": the
070701 magic, thirteen 8-digit hex fields, the name, each part padded to
four bytes, and a TRAILER!!! entry at the end)."""

import os
import stat

MAGIC = b"070701"


def _pad(data):
    return data + b"\0" * (-len(data) % 4)


def _entry(name, mode, data=b"", ino=1, nlink=1):
    name_bytes = name.encode() + b"\0"
    fields = [ino, mode, 0, 0, nlink, 0, len(data), 0, 0, 0, 0, len(name_bytes), 0]
    header = MAGIC + b"".join(b"%08X" % f for f in fields)
    return _pad(header + name_bytes) + _pad(data)


def write(path, tree):
    """tree: {archive name: host path} for files, symbolic links and folders;
    a folder's entry takes only its mode. Parents come before what they hold."""
    parts = []
    for ino, name in enumerate(sorted(tree, key=lambda n: (n.count("/"), n)), start=1):
        source = tree[name]
        info = os.lstat(source)
        if stat.S_ISLNK(info.st_mode):
            parts.append(_entry(name, info.st_mode, os.readlink(source).encode(), ino))
        elif stat.S_ISDIR(info.st_mode):
            parts.append(_entry(name, info.st_mode, ino=ino, nlink=2))
        else:
            with open(source, "rb") as f:
                parts.append(_entry(name, info.st_mode, f.read(), ino))
    parts.append(_entry("TRAILER!!!", 0, ino=0, nlink=1))
    with open(path, "wb") as f:
        f.write(b"".join(parts))
