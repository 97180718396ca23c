"""The tray icon, the drive menu, the door commands and Exit of the Linux
edition, once in an XEmbed tray (trayer) and once with a StatusNotifierItem
host on the session bus.

Order comes from the order of the trace's lines, never from its time stamps.
"""

import os
import shutil
import unittest

from desktop_session import (MENU_POINT, NIM_ADD, NIM_DELETE, ROOT_COLOUR, DesktopSession,
                             make_disc, new_workdir, wait_for)

TIP = "Dorvo (Right Click)"
DRIVES = {"d": "MY MUSIC", "e": None}
# (wID, fType, fState, text) of the first menu: the drives in letter order,
# the separator and Exit.
FIRST_MENU = [(1004, 0, 0, "My Music (D:)"), (1005, 0, 0, "No Disc (E:)"),
              (1001, 2048, 0, "/separator/"), (1000, 0, 0, "E&xit")]
MFS_CHECKED = 8


def brightness(rgb):
    return sum(rgb) / 3


class TrayChecks:
    PROTOCOL = None

    def check_icon(self, s):
        """The icon as the program hands it over and as the tray host has it."""
        add = s.icon_added()
        self.assertEqual(len(add), 1, "one icon is added")
        record = add[0].record(1)
        self.assertEqual((record["uID"], record["uFlags"], record["uCallbackMessage"],
                          record["szTip"]), ("1", "7", "512", TIP))
        shown = wait_for(lambda: s.trace.notes("^tray icon shown "), 20, "the icon's note")
        self.assertIn(f'tip="{TIP}"', shown[0].text)
        if self.PROTOCOL == "xembed":
            icon = s.docked_icons()[0]
            self.assertGreater(icon.width * icon.height, 0)
            # The tip shows while the pointer rests on the icon.
            s.xdotool("mousemove", *icon.centre)
            tip = wait_for(lambda: [w for w in s.program_windows()
                                    if "_NET_WM_WINDOW_TYPE_TOOLTIP" in w.types], 30,
                           "the icon's tooltip window")
            s.screenshot("tooltip")
            self.assertGreater(tip[0].width, 40, "a tooltip wide enough for its text")
            s.xdotool("mousemove", 20, 700)
        else:
            registered = s.sni.seen("registered")
            self.assertEqual(len(registered), 1, "one item registers")
            props = wait_for(lambda: s.sni.seen("properties"), 20, "the item's properties")
            values = props[0]["values"]
            self.assertEqual(values["ToolTip"][2], TIP)
            self.assertEqual(values["Status"], "Active")
            pictures = values["IconPixmap"]
            self.assertTrue(pictures, "the item has an icon")
            for width, height, data in pictures:
                self.assertEqual(data["bytes"], width * height * 4, "ARGB32, 4 bytes a pixel")
                self.assertGreater(data["nonzero"], 0, "a picture that is not blank")

    def check_menu_drawn(self, s, window, name):
        """A screenshot shows the menu: a light panel with dark text where the
        root's own colour was. The window is found once it is mapped, which on
        a busy machine can be before Qt has painted it, so the screenshot is
        taken again until the menu shows."""
        def counts():
            shot = s.screenshot(name)
            pixels = s.pixels(shot, (window.x, window.y, window.width, window.height))
            return (shot, len(pixels), sum(1 for p in pixels if brightness(p) > 180),
                    sum(1 for p in pixels if brightness(p) < 90),
                    sum(1 for p in pixels if p == ROOT_COLOUR))
        last = []

        def drawn():
            last[:] = counts()
            _, total, light, dark, root = last
            return light > total // 2 and dark > 30 and root == 0
        try:
            wait_for(drawn, 30, f"the {name} drawn", poll=0.5)
        except AssertionError:
            pass  # the assertions below say what is missing
        shot, total, light, dark, root = last
        self.assertGreater(light, total // 2, f"{shot}: the menu's panel")
        self.assertGreater(dark, 30, f"{shot}: the items' text")
        self.assertEqual(root, 0, f"{shot}: the menu covers its whole window")

    def check_menu_at_pointer(self, s, n):
        """The menu is asked for at the pointer, with TPM_RETURNCMD and
        TPM_NONOTIFY: on the icon that was clicked, or where the host wanted it."""
        track = s.trace.calls("TrackPopupMenu")[n - 1]
        self.assertEqual(track.arg(1), 0x180)
        x, y = track.arg(2), track.arg(3)
        if self.PROTOCOL == "xembed":
            icon = s.docked_icons()[0]
            self.assertTrue(0 <= x - icon.x < icon.width and 0 <= y - icon.y < icon.height,
                            f"the menu at ({x}, {y}), on the icon {icon}")
        else:
            self.assertEqual((x, y), MENU_POINT)

    def door_commands(self, s, letters="D"):
        """The menu's door commands for the given upper-case letters (the
        close timers of the hotkeys send lower-case ones every ten seconds)."""
        return [c for c in s.trace.calls("mciSendStringA")
                if any(f"Drive{x}" in c.string() or c.string().startswith(f"open {x}:")
                       for x in letters)]

    def check_ioctl(self, s, command, request):
        """The ioctl note on D's image comes while command is being sent."""
        call, ret = next((c, r) for c, r in s.trace.results("mciSendStringA")
                         if c.seq == command.seq)
        self.assertIsNotNone(ret, f"{command.string()!r} returned")
        notes = [n for n in s.trace.notes(request) if call.seq < n.seq < ret.seq]
        self.assertTrue(notes, f"a {request} note while {command.string()!r} is sent")
        self.assertIn(s.images["d"], notes[0].text, f"{request} on D's image")

    def test_icon_menu_doors_and_exit(self):
        out = new_workdir(f"tray-{self.PROTOCOL}")
        with DesktopSession(out, self.PROTOCOL, DRIVES).start() as s:
            self.check_icon(s)

            # First menu: the drives, the separator and Exit; D opens.
            n, window = s.open_menu()
            self.check_menu_drawn(s, window, "menu-1")
            self.check_menu_at_pointer(s, n)
            items = [(int(i["wID"]), int(i["fType"]), int(i["fState"]), i["dwTypeData"])
                     for i in s.menu_items(n)]
            self.assertEqual(items, FIRST_MENU)
            s.key("Down", "Return")
            self.assertEqual(s.menu_choice(n), 1004)
            wait_for(lambda: len(self.door_commands(s)) >= 2, 20, "D's open commands")
            opened = self.door_commands(s)
            self.assertEqual([c.string() for c in opened],
                             ["open D: type cdaudio alias DriveD wait", "set DriveD door open"])
            self.check_ioctl(s, opened[1], "CDROMEJECT")
            wait_for(lambda: s.menu_window() is None, 20, "the menu to close")

            # Second menu: D is checked; choosing it again closes the door.
            n, window = s.open_menu()
            self.check_menu_drawn(s, window, "menu-2")
            states = [(int(i["wID"]), int(i["fState"])) for i in s.menu_items(n)]
            self.assertEqual(states[:2], [(1004, MFS_CHECKED), (1005, 0)])
            s.key("Down", "Return")
            self.assertEqual(s.menu_choice(n), 1004)
            wait_for(lambda: len(self.door_commands(s)) >= 4, 20, "D's close commands")
            closed = self.door_commands(s)[2:]
            self.assertEqual([c.string() for c in closed],
                             ["set DriveD door closed", "close DriveD"])
            self.check_ioctl(s, closed[0], "CDROMCLOSETRAY")

            # Third menu: Exit removes the icon and ends the program.
            n, _ = s.open_menu()
            commands = len(self.door_commands(s, "DE"))
            s.key("Up", "Return")
            self.assertEqual(s.menu_choice(n), 1000)
            wait_for(lambda: not s.running(), 30, "the program to end")
            self.assertEqual(s.process.returncode, 0, s.program_output())
            removal = [c for c in s.trace.calls("Shell_NotifyIconA") if c.arg(0) == NIM_DELETE]
            self.assertEqual(len(removal), 1, "Exit removes the icon once")
            self.assertEqual(removal[0].record(1)["uID"], "1")
            self.assertGreater(removal[0].seq, s.trace.results("TrackPopupMenu")[n - 1][1].seq)
            self.assertEqual(len(self.door_commands(s, "DE")), commands,
                             "Exit sends no door command")
            self.assertEqual([c for c in s.trace.calls("Shell_NotifyIconA")
                              if c.arg(0) == NIM_ADD], s.icon_added())
            if self.PROTOCOL == "xembed":
                self.assertEqual(s.docked_icons(), [], "the icon is out of the panel")
            else:
                wait_for(lambda: s.sni.seen("vanished"), 20, "the item to leave the bus")
            self.assertEqual(s.trace.notes("^message box"), [], "no error report")


class XEmbedTrayTest(TrayChecks, unittest.TestCase):
    PROTOCOL = "xembed"


class StatusNotifierTrayTest(TrayChecks, unittest.TestCase):
    PROTOCOL = "sni"

    def panel_menu(self, s, command):
        """Sends a panel's command and returns the items of the layout it then
        reads."""
        before = len(s.sni.seen("layout"))
        s.sni.send(command)
        return wait_for(lambda: s.sni.seen("layout")[before:], 30,
                        f"the layout read after {command!r}")[-1]["items"]

    def check_panel_menu(self, items, d_checked):
        self.assertEqual([(i["type"], i["label"]) for i in items],
                         [("standard", "My Music (D:)"), ("standard", "No Disc (E:)"),
                          ("separator", ""), ("standard", "E_xit")])
        self.assertEqual([(i["toggle-type"], i["toggle-state"]) for i in items[:2]],
                         [("checkmark", int(d_checked)), ("checkmark", 0)])
        self.assertTrue(all(i["icon"] > 0 for i in items[:2]), "the check pictures beside them")
        self.assertEqual((items[3]["toggle-type"], items[3]["icon"]), ("", 0), "Exit is plain")

    def test_panel_menu_as_each_kind_of_panel_uses_it(self):
        """The item exports its menu: a panel finds the drives in it from the
        first look on, each showing reads the labels afresh, a click is the
        program's choice whichever order the panel sends "clicked" and
        "closed" in, and Exit takes the item off the bus."""
        out = new_workdir("tray-sni-panel")
        with DesktopSession(out, "sni", DRIVES).start() as s:
            images = wait_for(lambda: s.sni.seen("pixmaps"), 20, "the icon's pixels")[0]["images"]
            self.assertTrue(images)
            for image in images:
                self.assertEqual(image["bytes"], image["width"] * image["height"] * 4)
                # Read alpha first, the glyph is opaque black and its rim light.
                self.assertGreater(image["dark"], image["width"], image)
                self.assertGreater(image["light"], image["width"], image)
            self.assertEqual(s.sni.seen("properties")[0]["values"]["Menu"], "/MenuBar")

            # A panel that shows only a menu with items finds them at once.
            self.check_panel_menu(self.panel_menu(s, "layout"), d_checked=False)

            choices = 0
            updates = len(s.sni.seen("properties-updated"))
            for style in ("gnome", "plasma", "xfce"):
                with self.subTest(style=style):
                    for checked_before, command in ((False, "set DriveD door open"),
                                                    (True, "set DriveD door closed")):
                        items = self.panel_menu(s, f"open {style}")
                        self.check_panel_menu(items, d_checked=checked_before)
                        # Panels that read only the types again learn of the
                        # check mark from ItemsPropertiesUpdated.
                        changed = [i for e in s.sni.seen("properties-updated")[updates:]
                                   for i in e["items"] if i["id"] == items[0]["id"]]
                        if choices:
                            self.assertEqual(changed[-1]["toggle-state"], int(checked_before),
                                             changed)
                        sent = len(self.door_commands(s))
                        updates = len(s.sni.seen("properties-updated"))
                        s.sni.send(f"click {items[0]['id']} {style}")
                        choices += 1
                        wait_for(lambda: [c for c in self.door_commands(s)[sent:]
                                          if c.string() == command], 30, command)
                        returned = [int(r.value) for _, r in s.trace.results("TrackPopupMenu")
                                    if r is not None]
                        self.assertEqual(returned.count(1004), choices, returned)

            # A click on the items the panel holds, with no showing asked for
            # (the program waits for no menu after a choice): the menu is
            # built again and answered with it.
            sent = len(self.door_commands(s, "E"))
            s.sni.send("click 2 xfce")
            wait_for(lambda: [c for c in self.door_commands(s, "E")[sent:]
                              if c.string() == "set DriveE door open"], 30, "E's door string")
            self.assertTrue(s.trace.notes("with no menu waiting"))

            # A showing dismissed chooses nothing.
            items = self.panel_menu(s, "open gnome")
            sent = len(self.door_commands(s, "DE"))
            s.sni.send("dismiss")
            wait_for(lambda: s.trace.notes("dbusmenu Event id=0 closed"), 30, "the close")
            items = self.panel_menu(s, "open plasma")
            self.assertEqual([(i["label"], i["toggle-state"]) for i in items[:2]],
                             [("My Music (D:)", 0), ("No Disc (E:)", 1)])
            self.assertEqual(len(self.door_commands(s, "DE")), sent, "no door moved")

            # Another disc in D since the last showing: the next shows its label.
            make_disc(s.images["d"], "NEW DISC")
            items = self.panel_menu(s, "open xfce")
            self.assertEqual(items[0]["label"], "New Disc (D:)")

            s.sni.send(f"click {items[3]['id']} plasma")
            wait_for(lambda: not s.running(), 30, "the program to end after Exit")
            self.assertEqual(s.process.returncode, 0, s.program_output())
            wait_for(lambda: s.sni.seen("vanished"), 20, "the item to leave the bus")
            self.assertEqual(len(self.door_commands(s, "DE")), sent, "Exit moves no door")
            self.assertEqual(s.sni.seen("error"), [])
            self.assertEqual(s.program_output().strip(), "", "nothing on standard error")

    def test_layout_a_panel_keeps_follows_the_discs(self):
        """A panel that only fetches the layout, as Cinnamon's and waybar's do,
        is sent the menu anew when a drive's image changes (replaced by a new
        file, written over in place, taken away, put in an empty drive) and
        after a choice, for its check mark: the program builds its menu as at
        the first look and waits for no choice, so nothing moves."""
        out = new_workdir("tray-sni-kept")
        spare = os.path.join(out, "spare")
        os.makedirs(spare)
        with DesktopSession(out, "sni", DRIVES).start() as s:
            self.check_panel_menu(self.panel_menu(s, "layout"), d_checked=False)

            def kept_menu(expected, what):
                """Reads the layout as the panel keeps it (GetLayout alone)
                until it shows the expected (label, check) of D and E."""
                def shown():
                    items = self.panel_menu(s, "layout")
                    now = [(i["label"], i["toggle-state"]) for i in items[:2]]
                    return items if now == expected else None
                return wait_for(shown, 90, f"the kept layout to show {expected} after {what}")

            def replace_d():
                made = make_disc(os.path.join(spare, "other.iso"), "OTHER DISC")
                os.replace(made, s.images["d"])  # a new file under the name

            def write_d_in_place():
                made = make_disc(os.path.join(spare, "third.iso"), "THIRD DISC")
                inode = os.stat(s.images["d"]).st_ino
                shutil.copyfile(made, s.images["d"])
                self.assertEqual(os.stat(s.images["d"]).st_ino, inode, "the same file")

            changes = (
                (replace_d, [("Other Disc (D:)", 0), ("No Disc (E:)", 0)]),
                (write_d_in_place, [("Third Disc (D:)", 0), ("No Disc (E:)", 0)]),
                (lambda: make_disc(s.images["e"], "SECOND DISC"),
                 [("Third Disc (D:)", 0), ("Second Disc (E:)", 0)]),
                (lambda: os.remove(s.images["e"]), [("Third Disc (D:)", 0), ("No Disc (E:)", 0)]),
            )
            for change, expected in changes:
                republished = len(s.trace.notes("dbusmenu menu republished"))
                change()
                kept_menu(expected, change)
                self.assertGreater(len(s.trace.notes("dbusmenu menu republished")), republished)
            self.assertEqual(self.door_commands(s, "DE"), [], "nothing moved")
            returned = [r.value for _, r in s.trace.results("TrackPopupMenu") if r is not None]
            self.assertEqual(set(returned), {"0"}, "each build ended with no choice")
            self.assertEqual(s.trace.notes("dbusmenu AboutToShow"), [], "the panel never asked")

            # A click on the kept items: D's door opens, and the kept layout
            # then has its check mark.
            s.sni.send("click 1 xfce")
            wait_for(lambda: [c for c in self.door_commands(s, "D")
                              if c.string() == "set DriveD door open"], 30, "D's door string")
            kept_menu([("Third Disc (D:)", 1), ("No Disc (E:)", 0)], "the choice")
            self.assertEqual(s.sni.seen("error"), [])
            self.assertEqual(s.program_output().strip(), "", "nothing on standard error")

    def test_context_menu_call_is_answered(self):
        """The host's ContextMenu call gets its reply while the menu is open:
        the menu runs from the event loop, not inside the call."""
        out = new_workdir("tray-sni-reply")
        with DesktopSession(out, "sni", DRIVES).start() as s:
            n, _ = s.open_menu()
            wait_for(lambda: s.sni.seen("reply", method="ContextMenu"), 20,
                     "the reply to ContextMenu while the menu is open")
            self.assertIsNotNone(s.menu_window(), "the menu is still open")
            self.assertEqual(s.sni.seen("error"), [])
            s.key("Escape")
            self.assertEqual(s.menu_choice(n), 0)
            self.assertEqual(self.door_commands(s, "DE"), [], "no door command")
            self.assertTrue(s.running())


if __name__ == "__main__":
    unittest.main()
