"""The splash, the F12 hotkey, the eject notification's fade and region, the
free-running close timers, and Exit during a notification."""

import os
import time
import unittest

from common import EXE, PREFIX
from wine_session import WineSession, new_workdir

SW_HIDE = 0
FADE = list(range(10, 201, 10)) + list(range(190, 9, -10))


class FeedbackTest(unittest.TestCase):
    def test_splash_hotkey_notification_and_close_timers(self):
        out = new_workdir("feedback")
        with WineSession(EXE, PREFIX, {"d": None, "f": None}, out).start() as s:
            # The splash: alpha 240 before it is shown, hidden about 2 s later.
            s.wait_for(lambda: s.calls("user32.ShowWindow"), 20, "the splash")
            s.screenshot(os.path.join(out, "splash.png"))
            layered = s.calls("user32.SetLayeredWindowAttributes")
            splash = layered[0].arg(0)
            self.assertEqual((layered[0].arg(2), layered[0].arg(3)), (240, 2))
            shows = [c for c in s.calls("user32.ShowWindow") if c.arg(0) == splash]
            self.assertLess(layered[0].time, shows[0].time)
            s.wait_for(lambda: len([c for c in s.calls("user32.ShowWindow")
                                    if c.arg(0) == splash]) >= 2, 20, "the splash to hide")
            shows = [c for c in s.calls("user32.ShowWindow") if c.arg(0) == splash]
            self.assertEqual(shows[1].arg(1), SW_HIDE)
            self.assertGreaterEqual(shows[1].time - shows[0].time, 1.95)
            self.assertLess(shows[1].time - shows[0].time, 3.0)

            # F12 opens the door of the highest CD-ROM letter, in lower case.
            s.hold_key("F12", 0.3)
            s.wait_for(lambda: "set Drivef door open" in s.mci(), 20, "F12's door commands")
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

            s.wait_for(lambda: len(alphas()) >= len(FADE), 30, "the whole fade")
            self.assertEqual(alphas()[:len(FADE)], FADE)
            s.wait_for(lambda: any(c.arg(0) == form1 for c in s.calls("user32.DestroyWindow")),
                       10, "the notification to unload")

            # The close timers run freely: about every ten seconds.
            s.wait_for(lambda: len([c for c in s.calls("winmm.mciSendStringA")
                                    if c.text == "close Drivef"]) >= 3, 40, "three closes")
            closes = [c.time for c in s.calls("winmm.mciSendStringA") if c.text == "close Drivef"]
            for earlier, later in zip(closes, closes[1:]):
                self.assertAlmostEqual(later - earlier, 10.0, delta=0.6)
            sets = [c.text for c in s.calls("winmm.mciSendStringA")
                    if c.text.startswith("set Drivef door closed")]
            self.assertGreaterEqual(len(sets), 3)

            # Exit ends the program even while a notification is fading.
            s.hold_key("F12", 0.2)
            s.wait_for(lambda: len(s.calls("gdi32.CreateRoundRectRgn")) >= 2, 20, "a second one")
            s.right_click_tray()
            s.wait_for(lambda: s.calls("user32.TrackPopupMenu"), 20, "the menu")
            time.sleep(0.3)
            s.key("Up", "Return")
            s.wait_for(lambda: s.program_running() is None, 20, "the process to end")


if __name__ == "__main__":
    unittest.main()
