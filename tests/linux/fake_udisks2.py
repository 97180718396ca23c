#!/usr/bin/python3
"""A udisks2 of the tests' own, on a private bus: the few calls a program
makes to eject a drive whose disc is mounted, answered as udisksd answers
them, with each call written down so that a test can check what was asked
and in what order.

It owns org.freedesktop.UDisks2 on the bus at --address and serves:
  /org/freedesktop/UDisks2           ObjectManager.GetManagedObjects
  .../block_devices/NAME             Filesystem.Unmount(a{sv})
  .../drives/NAME                    Drive.Eject(a{sv})

The machine it describes has two CD drives and a disk:
  drive CD_A: sr0 (/dev/sr0, linked from /dev/cdrom) and sr0p1, both
              mounted, and sr0p2, a file system that is not mounted;
  drive CD_B: sr1, mounted;
  no drive:   loop0, mounted; vda, no file system.

An unmount takes the file system's mount points away; Eject refuses with
DeviceBusy while any file system of the drive is mounted, as udisksd does.
--unmount and --eject choose how those calls answer: ok, busy, notauth,
failed, or silent (never). --objects silent leaves GetManagedObjects
unanswered; device-string, drive-string, symlinks-strings or mounts-strings
give sr0's Device, Drive, Symlinks or MountPoints another type than
udisksd's (a string, a string, an array of strings, an array of strings).

It writes "ready" to stdout once it owns its name, and one line per call to
--log: the method, the object path and the options, for instance

  Unmount /org/freedesktop/UDisks2/block_devices/sr0 auth.no_user_interaction=True

Run with Debian's /usr/bin/python3 (python3-dbus, python3-gi).
"""

import argparse
import time

import dbus
import dbus.bus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.freedesktop.UDisks2"
ROOT = "/org/freedesktop/UDisks2"
BLOCK = "org.freedesktop.UDisks2.Block"
FILESYSTEM = "org.freedesktop.UDisks2.Filesystem"
DRIVE = "org.freedesktop.UDisks2.Drive"
MANAGER = "org.freedesktop.DBus.ObjectManager"
ERRORS = {
    "busy": ("org.freedesktop.UDisks2.Error.DeviceBusy", "target is busy"),
    "notauth": ("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain",
                "Not authorized to perform operation"),
    "failed": ("org.freedesktop.UDisks2.Error.Failed", "Error ejecting: the drive failed"),
}


# --objects: one property of sr0 of another type than udisksd gives it.
MALFORMED = {
    "device-string": (BLOCK, "Device", dbus.String("/dev/sr0")),
    "drive-string": (BLOCK, "Drive", dbus.String("/org/freedesktop/UDisks2/drives/CD_A")),
    "symlinks-strings": (BLOCK, "Symlinks", dbus.Array(["/dev/cdrom"], signature="s")),
    "mounts-strings": (FILESYSTEM, "MountPoints", dbus.Array(["/media/u/DISC"], signature="s")),
}


def path(kind, name):
    return dbus.ObjectPath(f"{ROOT}/{kind}/{name}")


def bytestring(text):
    return dbus.ByteArray(text.encode() + b"\0")


class Machine:
    """The block devices: name -> (drive name or None, device, links, mount points or None)."""

    def __init__(self):
        self.blocks = {
            "sr0": ["CD_A", "/dev/sr0", ["/dev/cdrom"], ["/media/u/DISC"]],
            "sr0p1": ["CD_A", "/dev/sr0p1", [], ["/media/u/DISC1"]],
            "sr0p2": ["CD_A", "/dev/sr0p2", [], []],
            "sr1": ["CD_B", "/dev/sr1", [], ["/media/u/OTHER"]],
            "loop0": [None, "/dev/loop0", [], ["/media/u/IMAGE"]],
            "vda": [None, "/dev/vda", [], None],
        }

    def objects(self):
        objects = {}
        for drive in ("CD_A", "CD_B"):
            objects[path("drives", drive)] = {DRIVE: {"Ejectable": dbus.Boolean(True)}}
        for name, (drive, device, links, points) in self.blocks.items():
            interfaces = {BLOCK: {
                "Device": bytestring(device),
                "Symlinks": dbus.Array([bytestring(x) for x in links], signature="ay"),
                "Drive": path("drives", drive) if drive else dbus.ObjectPath("/"),
            }}
            if points is not None:
                interfaces[FILESYSTEM] = {
                    "MountPoints": dbus.Array([bytestring(x) for x in points], signature="ay")}
            objects[path("block_devices", name)] = interfaces
        return objects


class Service(dbus.service.FallbackObject):
    """One object that answers for every path from the root down."""

    def __init__(self, bus, options, log):
        super().__init__(bus, ROOT)
        self.options = options
        self.log = log
        self.machine = Machine()
        self.silent = []  # the replies never sent, kept so that they stay pending

    def record(self, method, object_path, options=None):
        words = [method, str(object_path)]
        words += sorted(f"{k}={bool(v) if isinstance(v, dbus.Boolean) else v}"
                        for k, v in (options or {}).items())
        self.log.write(" ".join(words) + "\n")
        self.log.flush()

    def answer(self, how, reply, error, done=None):
        if how == "silent":
            self.silent.append(reply)
        elif how in ERRORS:
            name, text = ERRORS[how]
            error(dbus.exceptions.DBusException(text, name=name))
        else:
            if done is not None:
                done()
            reply()

    @dbus.service.method(MANAGER, in_signature="", out_signature="a{oa{sa{sv}}}",
                         path_keyword="rel", async_callbacks=("reply", "error"))
    def GetManagedObjects(self, rel, reply, error):
        self.record("GetManagedObjects", rel)
        if rel != ROOT:
            error(dbus.exceptions.DBusException(
                "no such object", name="org.freedesktop.DBus.Error.UnknownObject"))
        elif self.options.objects == "silent":
            self.silent.append(reply)
        else:
            objects = self.machine.objects()
            if self.options.objects in MALFORMED:
                interface, name, value = MALFORMED[self.options.objects]
                objects[path("block_devices", "sr0")].setdefault(interface, {})[name] = value
            reply(objects)

    @dbus.service.method(FILESYSTEM, in_signature="a{sv}", out_signature="",
                         path_keyword="rel", async_callbacks=("reply", "error"))
    def Unmount(self, options, rel, reply, error):
        self.record("Unmount", rel, options)
        name = rel.rsplit("/", 1)[-1]
        block = self.machine.blocks.get(name)
        if block is None or block[3] is None:
            error(dbus.exceptions.DBusException(
                "no file system", name="org.freedesktop.DBus.Error.UnknownMethod"))
        elif not block[3]:
            error(dbus.exceptions.DBusException(
                "not mounted", name="org.freedesktop.UDisks2.Error.NotMounted"))
        else:
            self.answer(self.options.unmount, reply, error, lambda: block[3].clear())

    @dbus.service.method(DRIVE, in_signature="a{sv}", out_signature="",
                         path_keyword="rel", async_callbacks=("reply", "error"))
    def Eject(self, options, rel, reply, error):
        self.record("Eject", rel, options)
        name = rel.rsplit("/", 1)[-1]
        if any(drive == name and points for drive, _, _, points in self.machine.blocks.values()):
            error(dbus.exceptions.DBusException(
                "Cannot eject drive in use", name="org.freedesktop.UDisks2.Error.DeviceBusy"))
        else:
            self.answer(self.options.eject, reply, error)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--log", required=True)
    choices = ["ok", "busy", "notauth", "failed", "silent"]
    parser.add_argument("--objects", choices=["ok", "silent", *MALFORMED], default="ok")
    parser.add_argument("--unmount", choices=choices, default="ok")
    parser.add_argument("--eject", choices=choices, default="ok")
    options = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(options.address)
    with open(options.log, "a", encoding="utf-8") as log:
        Service(bus, options, log)
        # The fake a test stopped a moment ago may still own the name.
        for _ in range(600):
            try:
                name = dbus.service.BusName(SERVICE, bus, do_not_queue=True)
                break
            except dbus.exceptions.NameExistsException:
                time.sleep(0.05)
        else:
            raise SystemExit(f"{SERVICE} stays owned by another program")
        print("ready", flush=True)
        GLib.MainLoop().run()
        del name


if __name__ == "__main__":
    main()
