"""The splash, the F12 hotkey and the eject notification of the Linux
edition, in either tray.

Order comes from the order of the trace's lines. Durations get lower bounds
only (the trace's time stamps are cut to whole milliseconds, so a bound of
T s is checked as T - 0.001): a late tick makes an effect longer, never
shorter.
"""

import re
import time
import unittest

from desktop_session import ROOT_COLOUR, DesktopSession, new_workdir, wait_for

DRIVES = {"d": "MY MUSIC", "e": None}
FADE = list(range(10, 201, 10)) + list(range(190, 9, -10))
LWA_ALPHA = 2
REGION = [10, 18, 218, 213, 45, 45]
TICK = 0.001  # the trace's resolution
HOLD_OPACITY = 200 * 0x01010101  # alpha 200 of 255 as _NET_WM_WINDOW_OPACITY
WINDOW_NOTE = re.compile(r"^window (created|shown|hidden|destroyed) name=(\w+) hwnd=(\w+)(.*)$")


def window_notes(s, kind, name):
    """The trace's notes of one kind about the window called name, each with
    its handle and the rest of the note."""
    found = []
    for note in s.trace.notes(f"^window {kind} name={name} "):
        m = WINDOW_NOTE.match(note.text)
        found.append((note, m.group(3), dict(re.findall(r"(\w+)=(\S+)", m.group(4)))))
    return found


def holds(opacity):
    """True for the opacity property of alpha 200 (Qt rounds 200 / 255)."""
    return opacity is not None and abs(opacity - HOLD_OPACITY) <= 1


def close(a, b):
    return abs(a - b) <= 1


class FeedbackChecks:
    PROTOCOL = None

    def check_splash(self, s):
        hidden = wait_for(lambda: window_notes(s, "hidden", "Startup"), 30, "the splash to hide")
        (created, hwnd, _), = window_notes(s, "created", "Startup")
        alphas = [c for c in s.trace.calls("SetLayeredWindowAttributes") if c.args[0] == hwnd]
        self.assertEqual([(c.arg(2), c.arg(3)) for c in alphas], [(240, LWA_ALPHA)])
        shown = [n for n in window_notes(s, "shown", "Startup") if n[1] == hwnd]
        self.assertEqual(len(shown), 1, "the splash shows once")
        note, _, fields = shown[0]
        self.assertLess(created.seq, alphas[0].seq)
        self.assertLess(alphas[0].seq, note.seq, "translucent before it is shown")
        self.assertEqual(fields["alpha"], "240")
        self.assertEqual((fields["width"], fields["height"]), ("289", "97"))
        self.assertTrue(close(int(fields["x"]), (s.x.width - 289) // 2)
                        and close(int(fields["y"]), (s.x.height - 97) // 2), "centred")
        self.assertLess(note.seq, hidden[0][0].seq)
        self.assertEqual(len(hidden), 1, "hidden once")
        xid = int(fields["xid"], 16)
        wait_for(lambda: not [w for w in s.x.top_level() if w.id == xid and w.viewable], 10,
                 "the X server to unmap the splash")
        # Hidden by a 2000 ms timer that counts from the load.
        started = [n for n in s.trace.notes("^timer start window=Startup ")
                   if n.seq < hidden[0][0].seq]
        self.assertEqual(len(started), 1)
        self.assertGreaterEqual(hidden[0][0].time - started[0].time, 2.0 - TICK)

    def door_strings(self, s, after=-1):
        return [c.string() for c in s.trace.calls("mciSendStringA", after=after)]

    def press_f12(self, s, after):
        """Holds F12 until the program has sent the open pair for the highest
        drive, e:, after line after of the trace, then lets it go."""
        s.hold_key_until("F12", lambda: "set Drivee door open" in self.door_strings(s, after), 30,
                         "F12's door commands")

    def notification_seen(self, s, hwnd, after):
        """While the notification holds at alpha 200: its opacity and shape
        as X has them, and a screenshot that shows it; or None when the
        fade-out began before the screenshot was done."""
        (note, _, fields), = [n for n in window_notes(s, "shown", "Form1")
                              if n[1] == hwnd and n[0].seq > after]
        xid = int(fields["xid"], 16)
        # The X server has the alpha once the program's requests reach it.
        try:
            wait_for(lambda: holds(s.x.opacity(xid)), 1.0, "the opacity")
        except AssertionError:
            pass  # checked below with what the server has
        opacity = s.x.opacity(xid)
        shape = s.x.bounding_shape(xid)
        window = next((w for w in s.x.top_level() if w.id == xid), None)
        shot = s.screenshot("notification")
        done = time.monotonic()
        alphas = [c for c in s.trace.calls("SetLayeredWindowAttributes", after=note.seq)
                  if c.args[0] == hwnd]
        peak = next(i for i, c in enumerate(alphas) if c.arg(2) == 200)
        fade_out = alphas[peak + 1:]
        if window is None or (fade_out and fade_out[0].time <= done):
            return None
        return opacity, shape, window, shot

    def check_notification(self, s, seen):
        opacity, shape, window, shot = seen
        self.assertTrue(holds(opacity),
                        f"_NET_WM_WINDOW_OPACITY {opacity and hex(opacity)} is alpha 200"
                        f" ({HOLD_OPACITY:#x}) while the notification holds")
        self.assertEqual((window.width, window.height), (293, 267))

        def covered(x, y):
            return any(rx <= x < rx + rw and ry <= y < ry + rh for rx, ry, rw, rh in shape)

        # The rounded rectangle from (10, 18) to (218, 213): its corners are cut.
        for (x, y), inside in (((40, 60), True), ((113, 115), True), ((113, 18), True),
                               ((113, 212), True), ((10, 115), True), ((217, 115), True),
                               ((113, 17), False), ((113, 213), False), ((9, 115), False),
                               ((218, 115), False), ((10, 18), False), ((12, 20), False),
                               ((216, 211), False), ((3, 3), False), ((250, 100), False)):
            self.assertEqual(covered(x, y), inside, f"({x}, {y}) in the window's shape")
        # The picture's grey square shows inside the shape, the root outside.
        for (x, y), expected in (((40, 60), (212, 212, 212)), ((180, 170), (212, 212, 212)),
                                 ((3, 3), ROOT_COLOUR), ((250, 100), ROOT_COLOUR),
                                 ((113, 240), ROOT_COLOUR)):
            (pixel,) = s.pixels(shot, (window.x + x, window.y + y, 1, 1))
            self.assertTrue(all(abs(a - b) <= 8 for a, b in zip(pixel, expected)),
                            f"{shot}: ({x}, {y}) of the notification is {pixel}, not {expected}")

    def test_splash_hotkey_and_notification(self):
        out = new_workdir(f"feedback-{self.PROTOCOL}")
        with DesktopSession(out, self.PROTOCOL, DRIVES).start() as s:
            self.check_splash(s)

            # F12 opens the highest drive, e:, with its letter in lower case.
            # The notification is looked at during its hold; on a machine too
            # slow to take the screenshot within the hold, the next one is.
            seen = None
            for attempt in range(3):
                after = len(s.trace.lines())
                self.press_f12(s, after)
                if attempt == 0:
                    commands = self.door_strings(s, after)
                    first = commands.index("open e: type cdaudio alias Drivee wait")
                    self.assertEqual(commands[first + 1], "set Drivee door open")
                region = wait_for(lambda: s.trace.calls("CreateRoundRectRgn", after=after), 30,
                                  "the notification's region")[0]
                (_, ret), = [p for p in s.trace.results("CreateRoundRectRgn")
                             if p[0].seq == region.seq]
                given = wait_for(lambda: [c for c in s.trace.calls("SetWindowRgn", after=after)
                                          if c.args[1] == ret.value], 30, "SetWindowRgn")[0]
                hwnd = given.args[0]

                def alphas(until=None):
                    return [c for c in s.trace.calls("SetLayeredWindowAttributes", after=after)
                            if c.args[0] == hwnd and (until is None or c.seq < until)]

                def destroyed():
                    return [n for n, h, _ in window_notes(s, "destroyed", "Form1")
                            if h == hwnd and n.seq > after]

                wait_for(lambda: 200 in [c.arg(2) for c in alphas()], 30, "alpha 200")
                seen = self.notification_seen(s, hwnd, after)
                if seen is not None:
                    break
                wait_for(destroyed, 30, "the notification to unload")
            self.assertIsNotNone(seen, "a screenshot during the hold, in three tries")

            # Its alpha and its shape are set at load, before it is shown.
            self.assertEqual([region.arg(i) for i in range(6)], REGION)
            self.assertEqual(given.arg(2), 1, "redrawn")
            (shown, _, fields), = [n for n in window_notes(s, "shown", "Form1")
                                   if n[1] == hwnd and n[0].seq > after]
            self.assertLess(alphas()[0].seq, region.seq)
            self.assertLess(given.seq, shown.seq, "round before it is shown")
            self.assertEqual((fields["alpha"], fields["mask"]), ("10", "10,18,218,213"))
            self.assertEqual(fields["painted"], "0", "no compositor: the X shape and opacity")
            self.assertTrue(close(int(fields["x"]), (s.x.width - 293) // 2)
                            and close(int(fields["y"]), (s.x.height - 267) // 2), "centred")
            self.check_notification(s, seen)

            # One whole fade, 10 up to 200 and back to 10, then the unload.
            end = wait_for(destroyed, 30, "the notification to unload")[0]
            steps = alphas(until=end.seq)
            self.assertEqual([(c.arg(2), c.arg(3)) for c in steps],
                             [(a, LWA_ALPHA) for a in FADE])
            # Held for 2000 ms at 200, then one 10 ms tick to the first step down.
            self.assertGreaterEqual(steps[20].time - steps[19].time, 2.01 - TICK)
            self.assertEqual(s.trace.notes("^message box"), [], "no error report")

            # The splash stayed hidden all along.
            (_, _, splash), = window_notes(s, "shown", "Startup")
            xid = int(splash["xid"], 16)
            self.assertFalse([w for w in s.x.top_level() if w.id == xid and w.viewable])


class XEmbedFeedbackTest(FeedbackChecks, unittest.TestCase):
    PROTOCOL = "xembed"


class StatusNotifierFeedbackTest(FeedbackChecks, unittest.TestCase):
    PROTOCOL = "sni"


if __name__ == "__main__":
    unittest.main()
