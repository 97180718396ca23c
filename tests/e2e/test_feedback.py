"""The splash, the F12 hotkey, the eject notification's fade and region, the
free-running close timers, and Exit during a notification.

Order comes from the order of the trace's lines. Durations get lower bounds
only: a late tick makes an effect longer, never shorter, and the nominal
figures are pinned by the unit tests on the simulated clock.
"""

import os
import time
import unittest

from common import EXE, PREFIX
from wine_session import WineSession, new_workdir

SW_HIDE = 0
NIM_DELETE = 2
FADE = list(range(10, 201, 10)) + list(range(190, 9, -10))


class FeedbackTest(unittest.TestCase):
    def test_splash_hotkey_notification_and_close_timers(self):
        out = new_workdir("feedback")
        with WineSession(EXE, PREFIX, {"d": None, "f": None}, out,
                         debug="+timestamp,+pid,+relay,+menu",
                         relay_extra=["user32.SetTimer"]).start() as s:
            # The splash: alpha 240 before it is shown, hidden by its 2000 ms
            # timer, which runs from the window's creation, before the show.
            s.wait_for(lambda: s.calls("user32.ShowWindow"), 20, "the splash")
            s.screenshot(os.path.join(out, "splash.png"))
            layered = s.calls("user32.SetLayeredWindowAttributes")
            splash = layered[0].arg(0)
            self.assertEqual((layered[0].arg(2), layered[0].arg(3)), (240, 2))
            shows = [c for c in s.calls("user32.ShowWindow") if c.arg(0) == splash]
            self.assertLess(layered[0].seq, shows[0].seq, "translucent before it is shown")
            s.wait_for(lambda: len([c for c in s.calls("user32.ShowWindow")
                                    if c.arg(0) == splash]) >= 2, 20, "the splash to hide")
            shows = [c for c in s.calls("user32.ShowWindow") if c.arg(0) == splash]
            self.assertEqual(shows[1].arg(1), SW_HIDE)
            timer = [c for c in s.calls("user32.SetTimer") if c.arg(0) == splash and c.arg(2) == 2000]
            self.assertTrue(timer, "the splash's 2000 ms timer")
            self.assertLess(timer[0].seq, shows[1].seq)
            self.assertGreaterEqual(shows[1].time - timer[0].time, 1.95)

            # F12 opens the door of the highest CD-ROM letter, in lower case.
            s.hold_key_until("F12", lambda: "set Drivef door open" in s.mci(), 30,
                             "F12's door commands")
            commands = s.mci()
            first_open = commands.index("open f: type cdaudio alias Drivef wait")
            self.assertEqual(commands[first_open + 1], "set Drivef door open")
            time.sleep(0.5)
            s.screenshot(os.path.join(out, "notification.png"))

            # The notification: its round region, then one whole fade.
            region = s.calls("gdi32.CreateRoundRectRgn")[0]
            self.assertEqual([region.arg(i) & 0xFFFFFFFF for i in range(6)],
                             [10, 18, 218, 213, 45, 45])
            form1 = s.calls("user32.SetWindowRgn")[0].arg(0)

            def alphas():
                return [c.arg(2) for c in s.calls("user32.SetLayeredWindowAttributes")
                        if c.arg(0) == form1]

            s.wait_for(lambda: len(alphas()) >= len(FADE), 60, "the whole fade")
            self.assertEqual(alphas()[:len(FADE)], FADE)
            s.wait_for(lambda: any(c.arg(0) == form1 for c in s.calls("user32.DestroyWindow")),
                       30, "the notification to unload")

            # The close timers run freely: every ten seconds or, when a tick is
            # late, a little more. Each expiry disarms the timer and the next key
            # poll arms it afresh, so two closes are never less than 10 s apart.
            s.wait_for(lambda: len([c for c in s.calls("winmm.mciSendStringA")
                                    if c.text == "close Drivef"]) >= 3, 90, "three closes")
            closes = [c.time for c in s.calls("winmm.mciSendStringA") if c.text == "close Drivef"]
            for earlier, later in zip(closes, closes[1:]):
                self.assertGreaterEqual(later - earlier, 9.95)
            sets = [c.text for c in s.calls("winmm.mciSendStringA")
                    if c.text.startswith("set Drivef door closed")]
            self.assertGreaterEqual(len(sets), 3)

            # Exit ends the program even while notifications are showing: F12
            # stays down, so one follows another until the end.
            with s.key_held("F12"):
                s.wait_for(lambda: len(s.calls("gdi32.CreateRoundRectRgn")) >= 2, 30,
                           "a second one")
                s.right_click_tray()
                s.wait_for(lambda: s.menu_shown(1), 30, "the menu")
                s.key("Up", "Return")
                s.wait_for(lambda: s.program_running() is None, 30, "the process to end")
            removal = [c for c in s.calls("shell32.Shell_NotifyIconA") if c.arg(0) == NIM_DELETE]
            self.assertEqual(len(removal), 1, "Exit removes the icon")
            self.assertEqual(s.calls("user32.MessageBoxA"), [], "no error report")


if __name__ == "__main__":
    unittest.main()
