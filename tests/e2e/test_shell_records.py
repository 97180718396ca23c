"""The records the program hands to the shell and to the menu, read from its
memory as the callee receives them: the NOTIFYICONDATAA of
Shell_NotifyIconA and the MENUITEMINFOA of InsertMenuItemA. The relay trace
shows only their addresses; the bytes are read at those addresses, during
the call where it can be caught (guest_memory.CallCatcher) and right after
the icon's first call otherwise.

Both records are the forms every version of Windows accepts: the
NOTIFYICONDATAA that ends with a 64-byte tip, and the MENUITEMINFOA without
hbmpItem. Their sizes and offsets follow the build's pointer size, so the
32-bit release and the 64-bit build are each checked against their own
layout: under the 32-bit Wine the program is the real 32-bit release.
"""

import os
import unittest

from common import ARCH, EXE, PREFIX
from guest_memory import CallCatcher, Memory, guest_base
from wine_session import WineSession, new_workdir

NIM_ADD, NIM_DELETE = 0, 2
MFT_SEPARATOR = 0x800
TIP = "Dorvo (Right Click)"

# name: (size, {field: offset}); pointers and handles are 4 or 8 bytes.
LAYOUTS = {
    "win32": {
        "NOTIFYICONDATAA": (88, {"hWnd": 4, "uID": 8, "szTip": 24}),
        "MENUITEMINFOA": (44, {"fType": 8, "wID": 16, "dwTypeData": 36}),
        "pointer": 4,
    },
    "win64": {
        "NOTIFYICONDATAA": (104, {"hWnd": 8, "uID": 16, "szTip": 40}),
        "MENUITEMINFOA": (72, {"fType": 8, "wID": 16, "dwTypeData": 56}),
        "pointer": 8,
    },
}[ARCH]


def dword(data, offset, size=4):
    return int.from_bytes(data[offset:offset + size], "little")


def notify_icon_record(args, memory):
    """(message, the record's bytes) of a Shell_NotifyIconA call."""
    size, _ = LAYOUTS["NOTIFYICONDATAA"]
    return args[0], memory.read(args[1], size)


def menu_item_record(args, memory):
    """(the record's bytes, the text its dwTypeData points at or None) of an
    InsertMenuItemA call."""
    size, at = LAYOUTS["MENUITEMINFOA"]
    record = memory.read(args[3], size)
    text = None
    if not dword(record, at["fType"]) & MFT_SEPARATOR:
        text = memory.string(dword(record, at["dwTypeData"], LAYOUTS["pointer"]))
    return record, text


class ShellRecordsTest(unittest.TestCase):
    def test_records_as_the_callee_receives_them(self):
        nid_size, nid = LAYOUTS["NOTIFYICONDATAA"]
        mii_size, mii = LAYOUTS["MENUITEMINFOA"]
        out = new_workdir("shell-records")
        with WineSession(EXE, PREFIX, {"d": "MY MUSIC", "e": None}, out,
                         debug="+timestamp,+pid,+relay,+loaddll,+menu",
                         relay_extra=["user32.InsertMenuItemA"]).start() as s:
            pid, wine_pid = s.program_running(), s.program_pid()
            base = guest_base(pid, EXE, s.lines(), wine_pid)
            memory = Memory(pid, base)
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().split(b"\0")[0].decode()
            print(f"\n  {ARCH}: Linux process {pid} ({command}), guest base {base:#x}")
            self.assertEqual(os.path.basename(command) == "qemu-i386", ARCH == "win32",
                             "the 32-bit release runs in qemu's i386 emulation, the 64-bit natively")

            # The icon's record, read as soon as its first call is seen; the
            # program keeps it for the icon's lifetime.
            add = s.calls("shell32.Shell_NotifyIconA")[0]
            message, added = notify_icon_record([add.arg(0), add.arg(1)], memory)
            print(f"  {add}\n    {nid_size} bytes at {add.arg(1):#x}: {added.hex(' ')}")
            self.assertEqual(message, NIM_ADD)
            self.assertEqual(dword(added, 0), nid_size, "cbSize")
            self.assertEqual(added[nid["szTip"]:].split(b"\0")[0].decode("latin-1"), TIP)

            # The menu's items, each caught inside InsertMenuItemA.
            catcher = CallCatcher(pid, base, "user32.InsertMenuItemA", menu_item_record,
                                  until="TrackPopupMenu")
            catcher.start()
            self.assertTrue(catcher.ready.wait(20), "the catcher holds the program's thread")
            s.right_click_tray()
            items = catcher.finish(60)
            s.wait_for(lambda: s.menu_shown(1), 30, "the menu")
            for line, (record, text) in items:
                print(f"  {line}\n    {mii_size} bytes: {record.hex(' ')} -> {text!r}")
            self.assertTrue(items, "InsertMenuItemA was caught")
            self.assertEqual([dword(r, 0) for _, (r, _) in items], [mii_size] * len(items),
                             "cbSize of every item")
            self.assertEqual([(dword(r, mii["wID"]), text or "sep") for _, (r, text) in items],
                             s.menu_items(), "the items the menu shows")
            self.assertEqual([(dword(r, mii["wID"]), t) for _, (r, t) in items][:2],
                             [(1004, "My Music (D:)"), (1005, "No Disc (E:)")])
            s.key("Escape")
            s.wait_for(lambda: s.results("user32.DestroyMenu"), 30, "the menu's end")

            # Exit: the icon's removal, caught inside Shell_NotifyIconA, names
            # the icon the add made.
            catcher = CallCatcher(pid, base, "shell32.Shell_NotifyIconA", notify_icon_record,
                                  limit=1)
            catcher.start()
            self.assertTrue(catcher.ready.wait(20), "the catcher holds the program's thread")
            s.right_click_tray()
            s.wait_for(lambda: s.menu_shown(2), 30, "the second menu")
            s.key("Up", "Return")
            (line, (message, removed)), = catcher.finish(60)
            print(f"  {line}\n    {nid_size} bytes: {removed.hex(' ')}")
            self.assertEqual(message, NIM_DELETE)
            self.assertEqual(dword(removed, 0), nid_size, "cbSize")
            self.assertEqual(removed[nid["hWnd"]:nid["uID"] + 4], added[nid["hWnd"]:nid["uID"] + 4],
                             "the same window and icon id as the add")
            s.wait_for(lambda: s.program_running() is None, 30, "the process to end")


if __name__ == "__main__":
    unittest.main()
