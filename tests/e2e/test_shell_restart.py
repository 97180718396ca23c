"""The tray icon after the shell restarts. A shell that comes up anew has an
empty notification area, and it sends the registered window message
"TaskbarCreated" to every top-level window; the program answers by adding its
icon again, with the same record as at start-up.

Wine 8's explorer cannot be restarted under a running desktop, so
helpers/taskbar_created.c plays the restarted shell on the program's desktop:
it takes the program's icon out of explorer's tray (a new shell holds none),
then broadcasts the message. What is seen of the icon: the program's
Shell_NotifyIconA calls and their results in the relay trace, explorer's
+systray trace of each icon it adds or hides (with the owner window and the
id), the tip explorer's +tooltips trace shows for each icon it adds, the
icon's pixels in the taskbar, and a right-click on it opening the menu.
"""

import os
import re
import subprocess
import unittest

from common import EXE, PREFIX, build_helper
from wine_session import DESKTOP_SIZE, WineSession, new_workdir

NIM_ADD = 0
TIP = 'add text L"Dorvo (Right Click)"'
# Explorer's tray: "trace:systray:add_icon id=0x1, hwnd=0000000000020056".
TRAY_ICON = re.compile(r":trace:systray:(add|hide)_icon id=0x([0-9a-f]+), hwnd=([0-9a-f]+)")
# The taskbar's right end, where the only tray icon sits: width x height + x + y.
TRAY_AREA = f"40x20+{DESKTOP_SIZE[0] - 40}+{DESKTOP_SIZE[1] - 20}"


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


def tray_area(session, name):
    """A picture of the tray area, taken now."""
    shot = session.screenshot(os.path.join(session.workdir, name + "-screen.png"))
    crop = os.path.join(session.workdir, name + ".png")
    subprocess.run(["convert", shot, "-crop", TRAY_AREA, "+repage", crop], check=True)
    return crop


def colours(picture):
    return int(subprocess.run(["convert", picture, "-format", "%k", "info:"], check=True,
                              capture_output=True, text=True).stdout)


def pixels_differing(a, b):
    result = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True,
                            text=True)
    return int(float(result.stderr.split()[0]))


class ShellRestartTest(unittest.TestCase):
    def test_icon_added_again_when_the_taskbar_is_created(self):
        out = new_workdir("shell-restart")
        helper = build_helper("taskbar_created", out)

        with WineSession(EXE, PREFIX, {"d": "MY MUSIC"}, out,
                         debug="+timestamp,+pid,+relay,+menu,+systray,+tooltips").start() as s:
            def tray_events():
                """(line index, "add" or "hide", icon id, owner window) in explorer's tray,
                and the line indices of the tips explorer added."""
                events, tips = [], []
                for seq, line in enumerate(s.lines()):
                    m = TRAY_ICON.search(line)
                    if m:
                        events.append((seq, m.group(1), int(m.group(2), 16), int(m.group(3), 16)))
                    elif TIP in line:
                        tips.append(seq)
                return events, tips

            def adds():
                return [(call, result) for call, result in s.results("shell32.Shell_NotifyIconA")
                        if call.arg(0) == NIM_ADD]

            s.wait_for(lambda: tray_events()[1] and adds() and adds()[0][1] is not None, 30,
                       "the icon and its tip in the tray")
            (first, added), = adds()
            self.assertEqual(added, 1, "the shell takes the icon")
            events, tips = tray_events()
            self.assertEqual([e[1:3] for e in events], [("add", 1)], "explorer holds one icon")
            owner = events[0][3]

            def drawn_icon():
                picture = tray_area(s, "before")
                return picture if colours(picture) > 1 else None

            before = s.wait_for(drawn_icon, 30, "the icon drawn in the taskbar")

            # The restarted shell: the icon taken away, then the broadcast.
            log = s.start_on_desktop(helper, [f"{owner:x}", "1"])
            s.wait_for(lambda: "broadcast message" in read(log), 60, "the helper's broadcast")
            removed = re.search(r"removed icon 1 of window ([0-9A-Fa-f]+): (\w+)", read(log))
            self.assertEqual((int(removed.group(1), 16), removed.group(2)), (owner, "yes"),
                             "the new shell starts without the program's icon")
            s.wait_for(lambda: len(adds()) >= 2 and adds()[1][1] is not None, 30,
                       "the icon added again")
            lines = s.lines()
            pid = s.program_pid()
            announced = [seq for seq, line in enumerate(lines)
                         if line.split(":")[1:2] == [pid] and "Call window proc" in line
                         and 'msg="TaskbarCreated"' in line
                         and int(re.search(r"hwnd=([0-9a-fA-F]+)", line).group(1), 16) == owner]
            self.assertTrue(announced, "the tray window receives TaskbarCreated")

            self.assertEqual(len(adds()), 2)
            again, added_again = adds()[1]
            self.assertEqual(added_again, 1, "the shell takes the icon again")
            self.assertEqual(again.args, first.args, "the same record is passed")
            self.assertGreater(again.seq, announced[0], "added again once the message came")
            self.assertEqual([c.arg(0) for c in s.calls("shell32.Shell_NotifyIconA")],
                             [NIM_ADD, NIM_ADD], "no other shell request")

            s.wait_for(lambda: len(tray_events()[1]) >= 2, 30, "the tip shown again")
            events, tips = tray_events()
            self.assertEqual([e[1:] for e in events],
                             [("add", 1, owner), ("hide", 1, owner), ("add", 1, owner)],
                             "added, taken away by the new shell, added again")
            self.assertEqual(len(tips), 2)
            self.assertGreater(tips[1], events[1][0], "the tip comes back with the icon")

            s.wait_for(lambda: pixels_differing(before, tray_area(s, "after")) == 0, 30,
                       "the same icon drawn again")

            # The icon works as before: a right-click opens the drive menu.
            s.right_click_tray()
            s.wait_for(lambda: s.menu_shown(1), 30, "the menu")
            self.assertEqual(s.menu_items()[:1], [(1004, "My Music (D:)")])
            s.key("Escape")
            s.wait_for(lambda: s.results("user32.DestroyMenu"), 30, "the menu's end")
            self.assertIsNotNone(s.program_running(), "the program still runs")


if __name__ == "__main__":
    unittest.main()
