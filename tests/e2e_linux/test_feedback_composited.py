"""The splash and the eject notification where a compositing manager runs:
xcompmgr on Xvfb, which blends windows by their alpha channel. The program
paints its windows' alpha there instead of leaving it to the X shape and
the window-opacity property, which some compositors ignore; the X server
is only asked for an ARGB window, override-redirect so that no window
manager moves it.

The screen is read from screenshots over a coloured root (ROOT_COLOUR): the
notification's cut corners show the root, its inside the picture blended
with the root at the window's alpha. Each look is taken with the program
stopped (SIGSTOP) at a known step of its fade, the alpha of that step read
from the trace, so that no look races the fade's 10 ms ticks: what the
program had sent before it stopped stays on the screen, and the compositor
goes on drawing it. Into the fade-out it is let run a few milliseconds at a
time, so that it stops a step or two in.
"""

import threading
import time
import unittest
from types import SimpleNamespace

from desktop_session import ROOT_COLOUR, DesktopSession, new_workdir, wait_for
from stopped import Frozen, let_run
from test_feedback import DRIVES, LWA_ALPHA, REGION, window_notes
from trace_file import Trace

COMPOSITOR = ["xcompmgr"]
NOTIFICATION = (293, 267)
SPLASH = (289, 97)
GREY = (212, 212, 212)  # the eject picture's square
FRAME = (128, 128, 128)  # the splash's 1-pixel frame
TOLERANCE = 4  # rounding of the compositor's blend and of Qt's premultiplied pixels
# Points of the notification's window: outside its round rectangle (the
# corners cut, the margins) and inside it, on the picture's grey square.
OUTSIDE = ((10, 18), (12, 20), (216, 211), (216, 19), (11, 210), (3, 3), (250, 100),
           (113, 240), (113, 17))
INSIDE = ((40, 60), (180, 170), (12, 115), (200, 115), (113, 30), (113, 200))


def blend(picture, backdrop, alpha):
    """What a compositor shows for a pixel of the picture at alpha over the
    backdrop."""
    return tuple((p * alpha + b * (255 - alpha)) / 255 for p, b in zip(picture, backdrop))


def near(pixel, expected, tolerance=TOLERANCE):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, expected))


class TraceTail:
    """The trace's lines as they come, read from where the last read ended."""

    def __init__(self, path):
        self.path, self.offset, self.partial = path, 0, ""

    def new_lines(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                f.seek(self.offset)
                text = f.read()
                self.offset = f.tell()
        except FileNotFoundError:
            return []
        text = self.partial + text
        cut = text.rfind("\n") + 1
        self.partial = text[cut:]
        return text[:cut].splitlines()


def step_until(process, state, done, timeout=60):
    """With the process stopped: lets it run a few milliseconds at a time
    until done(state()) holds; returns that state, the process stopped."""
    deadline = time.monotonic() + timeout
    while True:
        now = state()
        if done(now) or time.monotonic() > deadline:
            return now
        let_run(process.pid)
        time.sleep(0.01)  # a tick's time stopped: one step or two a slice


class CompositedFeedbackTest(unittest.TestCase):
    def look(self, s, xid, name):
        """A screenshot and the window's place, size, opacity and shape as
        the X server has them."""
        window = next(w for w in s.x.top_level() if w.id == xid)
        return (s.screenshot(name), window, s.x.opacity(xid), s.x.bounding_shape(xid))

    def frozen_look(self, s, xid, name, still, trace=None):
        """look() with the program stopped, once the window is drawn (its
        middle no longer the root's colour: the first painting comes after
        the note that the window was shown). still(trace) tells, with the
        program stopped, whether the moment looked for lasts; None once it
        is over."""
        window = next(w for w in s.x.top_level() if w.id == xid)
        middle = window.x + window.width // 2, window.y + window.height // 2

        def drawn():
            if near(s.x.pixel(*middle), ROOT_COLOUR):
                return "over" if not still(trace or s.trace) else None
            with Frozen(s.process.pid):
                return self.look(s, xid, name) if still(trace or s.trace) else "over"
        seen = wait_for(drawn, 30, f"{name} drawn", poll=0.05)
        return None if seen == "over" else seen

    def check_window(self, s, window, opacity, shape, size, what):
        width, height = size
        self.assertTrue(window.override, f"{what}: override-redirect, placed by the program")
        self.assertEqual((window.width, window.height), size)
        self.assertLessEqual(abs(2 * window.x + width - s.x.width), 1, f"{what}: centred {window}")
        self.assertLessEqual(abs(2 * window.y + height - s.x.height), 1,
                             f"{what}: centred {window}")
        self.assertIsNone(opacity, f"{what}: no _NET_WM_WINDOW_OPACITY, the alpha is painted")
        self.assertEqual(shape, [(0, 0, width, height)], f"{what}: no X shape, the corners are"
                         " painted clear")

    def check_pixels(self, s, shot, window, alphas, what):
        """The notification's corners show the root and its inside the grey
        picture at one of alphas; returns the inside's pixel."""
        for x, y in OUTSIDE:
            (pixel,) = s.pixels(shot, (window.x + x, window.y + y, 1, 1))
            self.assertTrue(near(pixel, ROOT_COLOUR),
                            f"{shot}: ({x}, {y}) outside the round rectangle is {pixel}, not the"
                            f" root's {ROOT_COLOUR} ({what})")
        inside = []
        for x, y in INSIDE:
            (pixel,) = s.pixels(shot, (window.x + x, window.y + y, 1, 1))
            expected = [blend(GREY, ROOT_COLOUR, a) for a in alphas]
            self.assertTrue(any(near(pixel, e) for e in expected),
                            f"{shot}: ({x}, {y}) is {pixel}, not the picture {GREY} at alpha"
                            f" {sorted(alphas)} over the root: {expected} ({what})")
            inside.append(pixel)
        return inside[0]

    def test_splash_and_notification_painted_translucent(self):
        out = new_workdir("feedback-composited")
        s = DesktopSession(out, "sni", DRIVES, compositor=COMPOSITOR)
        splash = {}

        def watch_splash():
            # The splash shows for 2 s from the program's start, while the
            # session still waits for the tray icon: looked at from here.
            # Its own reader of the trace: the session's is the other thread's.
            tail, own = TraceTail(s.trace.path), SimpleNamespace(trace=Trace(s.trace.path))
            try:
                wait_for(lambda: s.process is not None and [
                    ln for ln in tail.new_lines() if "Note window shown name=Startup" in ln], 60,
                    "the splash", poll=0.01)
                (_, _, fields), = window_notes(own, "shown", "Startup")
                xid = int(fields["xid"], 16)
                seen = self.frozen_look(s, xid, "splash",
                                        lambda t: not window_notes(t, "hidden", "Startup"), own)
                splash.update(fields=fields, seen=seen)
            except BaseException as e:  # reported by the test's own thread
                splash["error"] = e

        watcher = threading.Thread(target=watch_splash)
        watcher.start()
        try:
            s.start()
        finally:
            watcher.join()
        with s:
            self.assertNotIn("error", splash, splash.get("error"))
            self.assertEqual(splash["fields"].get("painted"), "1", "the splash paints its alpha")
            self.assertIsNotNone(splash["seen"], "the splash was looked at while shown")
            shot, window, opacity, shape = splash["seen"]
            self.check_window(s, window, opacity, shape, SPLASH, "splash")
            # Its grey frame at alpha 240 over the root.
            for x, y in ((0, 0), (288, 0), (0, 96), (288, 96), (144, 0)):
                (pixel,) = s.pixels(shot, (window.x + x, window.y + y, 1, 1))
                self.assertTrue(near(pixel, blend(FRAME, ROOT_COLOUR, 240)),
                                f"{shot}: the splash's ({x}, {y}) is {pixel}, not its frame"
                                f" {FRAME} at alpha 240 over the root")

            # The splash leaves before the keys come (it was held while looked at).
            wait_for(lambda: window_notes(s, "hidden", "Startup"), 30, "the splash to hide")
            splash_xid = int(splash["fields"]["xid"], 16)
            wait_for(lambda: not [w for w in s.x.top_level() if w.id == splash_xid and w.viewable],
                     30, "the X server to unmap the splash")
            mid = None
            for attempt in range(3):
                after = len(s.trace.lines())
                s.hold_key_until("F12", lambda: any(
                    c.string() == "set Drivee door open"
                    for c in s.trace.calls("mciSendStringA", after=after)), 30, "F12's door")
                shown = wait_for(lambda: [n for n in window_notes(s, "shown", "Form1")
                                          if n[0].seq > after], 30, "the notification")
                (note, hwnd, fields), = shown
                self.assertEqual(fields.get("painted"), "1", "the notification paints its alpha")
                self.assertEqual(fields["mask"], ",".join(str(v) for v in REGION[:4]))
                xid = int(fields["xid"], 16)

                # Held at 200 for 2 s: stopped there, looked at.
                wait_for(lambda: [c for c in s.trace.calls("SetLayeredWindowAttributes",
                                                           after=note.seq)
                                  if c.args[0] == hwnd and c.arg(2) == 200], 30, "alpha 200")
                if attempt == 0:
                    seen = self.frozen_look(s, xid, "notification-held",
                                            lambda t: t.painted_alphas(hwnd) == {200})
                    self.assertIsNotNone(seen, "looked at while held at 200")
                    shot, window, opacity, shape = seen
                    self.check_window(s, window, opacity, shape, NOTIFICATION, "notification")
                    held = self.check_pixels(s, shot, window, {200}, "held at alpha 200")

                # The first steps down after 200: the program is let run in
                # slices of a few milliseconds (its 10 ms ticks come one or two
                # a slice) until the trace shows it fading.
                with Frozen(s.process.pid):
                    alphas = step_until(s.process, lambda: s.trace.painted_alphas(hwnd),
                                        lambda a: not a or max(a) < 200)
                    gone = [g for g in window_notes(s, "destroyed", "Form1")
                            if g[1] == hwnd and g[0].seq > note.seq]
                    if alphas and min(alphas) > 10 and not gone:
                        shot, window, _, _ = self.look(s, xid, "notification-fading")
                        mid = (shot, alphas, self.check_pixels(s, shot, window, alphas,
                                                               f"fading at {sorted(alphas)}"))
                wait_for(lambda: [g for g in window_notes(s, "destroyed", "Form1")
                                  if g[1] == hwnd and g[0].seq > note.seq], 30,
                         "the notification to unload")
                if mid is not None:
                    break
            self.assertIsNotNone(mid, "a look during the fade-out, in three tries")
            shot, alphas, fading = mid
            print(f"\n  held at 200: {held}; fading at {sorted(alphas)}: {fading} ({shot});"
                  f" the root {ROOT_COLOUR}, the picture {GREY}")
            # Between the root and the held look, channel by channel.
            for channel in range(3):
                low, high = sorted((ROOT_COLOUR[channel], held[channel]))
                self.assertTrue(low - TOLERANCE <= fading[channel] <= high + TOLERANCE,
                                f"{shot}: fading {fading} lies between the root and {held}")
            steps = [c.arg(3) for c in s.trace.calls("SetLayeredWindowAttributes")]
            self.assertTrue(steps and all(flag == LWA_ALPHA for flag in steps))
            self.assertEqual(s.trace.notes("^message box"), [], "no error report")


if __name__ == "__main__":
    unittest.main()
