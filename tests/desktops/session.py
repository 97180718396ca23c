"""What every desktop session of these tests shares: the drives Dorvo is
given (disc images), its process and what it leaves behind (call trace,
standard error), and reading screenshots (pixels, OCR).

Pictures are read on the host: ImageMagick's convert turns a PNG into raw
RGB, tesseract reads text (a crop scaled up three times reads best).
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "common"))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e_linux"))
from trace_file import Trace  # noqa: E402
from waiting import wait_for  # noqa: E402,F401 (the cases take it from here)

CONVERT = "/usr/bin/convert"  # ImageMagick's own, whatever else PATH holds
DRIVE_LABELS = {"d": "MY MUSIC", "e": None}  # E's disc has no label: "No Disc"


def out_dir(desktop, name=None):
    """$DORVO_E2E_OUT/desktops/<desktop>[/<name>], made empty."""
    base = os.environ.get("DORVO_E2E_OUT", "/tmp/dorvo-e2e")
    path = os.path.join(base, "desktops", desktop, *([name] if name else []))
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def deb_path():
    """Dorvo's package: DORVO_DEB, or the linux preset's build."""
    path = os.environ.get("DORVO_DEB") or os.path.join(REPO, "build", "linux",
                                                       "dorvo_1.0.0_amd64.deb")
    if not os.path.isfile(path):
        raise AssertionError(f"no package at {path}: cmake --preset linux && cmake --build"
                             " --preset linux --target package")
    return path


# --- drives -----------------------------------------------------------------------
def make_disc(path, label):
    """An ISO 9660 image with a Joliet tree; label None gives a volume ID of
    32 spaces, which reads as no label."""
    content = tempfile.mkdtemp()
    with open(os.path.join(content, "track01.txt"), "w") as f:
        f.write("a file, so that the image has one\n")
    subprocess.run(["xorriso", "-as", "mkisofs", "-V", " " * 32 if label is None else label,
                    "-J", "-o", path, content], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    shutil.rmtree(content)
    return path


def make_drives(root, labels=None):
    """Disc images in the root's /srv/discs, one a letter; the value of
    DORVO_DRIVES that names them."""
    folder = root.host_path("/srv/discs")
    os.makedirs(folder, exist_ok=True)
    entries = []
    for letter, label in sorted((labels or DRIVE_LABELS).items()):
        make_disc(os.path.join(folder, f"{letter}.iso"), label)
        entries.append(f"{letter.upper()}=/srv/discs/{letter}.iso")
    return ";".join(entries)


# --- Dorvo ------------------------------------------------------------------------
class Dorvo:
    """Dorvo running as the desktop's user, with its trace and standard error
    in files of the root."""

    def __init__(self, root, env, name, keep=None):
        self.root = root
        self.keep = keep  # where on the host stop() keeps the trace and stderr
        self.trace_path = f"/tmp/{name}.trace"
        self.stderr_path = f"/tmp/{name}.stderr"
        env = dict(env, DORVO_TRACE=self.trace_path)
        self.trace_file = Trace(root.host_path(self.trace_path))  # the trace's lines, parsed
        with open(root.host_path(self.stderr_path), "w") as err:
            self.process = root.popen_as_user(["/usr/bin/dorvo"], env, stdout=subprocess.DEVNULL,
                                              stderr=err)

    def _read(self, inside):
        try:
            with open(self.root.host_path(inside), encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def trace(self):
        """The trace's complete lines so far."""
        text = self._read(self.trace_path)
        return text[:text.rfind("\n") + 1].splitlines()

    def stderr(self):
        return self._read(self.stderr_path)

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        if self.alive():
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.keep:
            for inside, suffix in ((self.trace_path, ".trace"), (self.stderr_path, ".stderr")):
                if os.path.exists(self.root.host_path(inside)):
                    shutil.copy(self.root.host_path(inside), self.keep + suffix)

    def wait_exit(self, timeout):
        wait_for(lambda: not self.alive(), timeout, "Dorvo to exit")
        return self.process.returncode


class Shots:
    """Where a session's pictures go, on the host: kept ones numbered in the
    order taken (NNN-name.png); the others written over the last one of
    the same name (last-name.png: the looks a wait takes until it sees what
    it waits for)."""

    def __init__(self, out):
        self.out = out
        self.count = 0

    def place(self, made, name, keep=True):
        """Moves the picture at path made (on the host) to its place; the
        place."""
        if keep:
            self.count += 1
            path = os.path.join(self.out, f"{self.count:03d}-{name}.png")
        else:
            path = os.path.join(self.out, f"last-{name}.png")
        shutil.move(made, path)
        return path


class Desktop:
    """What a desktop session of the root does the same way on every
    desktop: the processes it starts (each with its log in the output
    folder), the commands it runs as the user, its session bus, Dorvo
    started in it, pictures taken (X windows with import; a desktop with
    its own way to capture the screen passes that to take()), X windows
    listed, and ending it all. A desktop's module sets env (the session's
    environment) in its start()."""

    name = None

    def __init__(self, root, out_dir, width=1280, height=800):
        self.root, self.out = root, out_dir
        self.width, self.height = width, height
        self.env = None
        self.shots = Shots(out_dir)
        self.logs = []
        self.started = []  # the Popen of each process started here
        self.dorvos = 0

    # --- running things in the session -------------------------------------------
    def _log(self, name):
        f = open(os.path.join(self.out, name), "a")
        self.logs.append(f)
        return f

    def spawn(self, args, log, **extra):
        f = self._log(log)
        process = self.root.popen_as_user(args, dict(self.env, **extra), stdout=f, stderr=f)
        self.started.append(process)
        return process

    def run(self, args, **extra):
        """A command of the session; its standard output."""
        return self.root.run_as_user(args, dict(self.env, **extra), stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, timeout=300).stdout

    def busctl(self, *args):
        """busctl on the session's bus; the finished process, its output
        and errors together."""
        return self.root.run_as_user(["busctl", "--user", *args], self.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True)

    def session_bus(self, log):
        """A new session bus; its address."""
        bus = self.root.popen_as_user(["dbus-daemon", "--session", "--nofork",
                                       "--print-address=1"], self.env, stdout=subprocess.PIPE,
                                      stderr=self._log(log), text=True)
        self.started.append(bus)
        address = bus.stdout.readline().strip()
        assert address, "a session bus gave no address"
        return address

    def stop(self):
        """Ends the desktop and everything of the user's, keeping the root
        and the user's home for a session after this one."""
        self.root.stop_processes()
        for process in self.started:
            process.wait()
            for pipe in (process.stdin, process.stdout):
                if pipe:
                    pipe.close()
        for f in self.logs:
            f.close()
        self.started, self.logs = [], []

    # --- Dorvo --------------------------------------------------------------------
    def dorvo_env(self, env=None, labels=None):
        """The session's environment for Dorvo, with the disc images of
        labels (letter: volume label; DRIVE_LABELS when not given)."""
        full = dict(self.env, DORVO_DRIVES=make_drives(self.root, labels))
        full.update(env or {})
        return full

    def start_dorvo(self, env=None, labels=None):
        self.dorvos += 1
        return Dorvo(self.root, self.dorvo_env(env, labels), f"dorvo-{self.dorvos}",
                     os.path.join(self.out, f"dorvo-{self.dorvos}"))

    # --- seeing -------------------------------------------------------------------
    def take(self, command, name, keep=True):
        """The PNG that command (a command of the session, given the file
        to write inside the root after its arguments) makes, placed by
        Shots; None when it made none."""
        inside = "/tmp/capture.png"
        if os.path.exists(self.root.host_path(inside)):
            os.remove(self.root.host_path(inside))
        self.run([*command, inside])
        if not os.path.exists(self.root.host_path(inside)):
            return None
        return self.shots.place(self.root.host_path(inside), name, keep)

    def capture(self, window_id, name, keep=True):
        """A PNG of one X window (the whole screen: "root"), placed by
        Shots; None when the window is gone."""
        # import waits for ever on a window that is gone
        return self.take(["timeout", "20", "import", "-window", window_id], name, keep)

    def screenshot(self, name, keep=True):
        """The whole screen."""
        return self.capture("root", name, keep)

    def windows(self, wm_class=None):
        return x_windows(self.run, wm_class, top_level=True)


def door_commands(lines, letters="DE"):
    """The door strings of the trace (the calls `set DriveX door ...`)."""
    found = []
    for line in lines:
        for letter in letters:
            for state in ("open", "closed"):
                if f'Call mciSendStringA("set Drive{letter} door {state}"' in line:
                    found.append(f"set Drive{letter} door {state}")
    return found


# --- pictures ---------------------------------------------------------------------
class Picture:
    """A PNG's pixels as RGB triples, row by row."""

    def __init__(self, path):
        self.path = path
        size = subprocess.run([CONVERT, path, "-format", "%w %h", "info:"], check=True,
                              stdout=subprocess.PIPE, text=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.data = subprocess.run([CONVERT, path, "-alpha", "off", "-depth", "8", "rgb:-"],
                                   check=True, stdout=subprocess.PIPE).stdout

    @property
    def size(self):
        return self.width, self.height

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def clip(self, box):
        """box (x, y, w, h) cut to the picture."""
        x, y, w, h = box
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        return x0, y0, max(0, x1 - x0), max(0, y1 - y0)

    def pixels(self, box=None):
        x0, y0, w, h = self.clip(box or (0, 0, self.width, self.height))
        return [self.pixel(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)]

    def changed(self, other, box, threshold=40):
        """The pixels (x, y) of box that differ from other's by more than
        threshold in some channel."""
        x0, y0, w, h = self.clip(box)
        return [(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)
                if distance(self.pixel(x, y), other.pixel(x, y)) > threshold]

    def changed_box(self, other, box, threshold=40):
        """The bounding box of changed(), or None."""
        points = self.changed(other, box, threshold)
        if not points:
            return None
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def changed_patch(self, other, seed, box, threshold=40):
        """The bounding box of the connected patch of pixels that differ from
        other's (more than threshold in some channel) and hold seed, within
        box: one thing that appeared, apart from others elsewhere. None when
        seed itself is unchanged."""
        x0, y0, w, h = self.clip(box)

        def differs(x, y):
            return max(abs(a - b) for a, b in zip(self.pixel(x, y), other.pixel(x, y))) > threshold
        if not differs(*seed):
            return None
        seen, todo = {seed}, [seed]
        while todo:
            x, y = todo.pop()
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if (n not in seen and x0 <= n[0] < x0 + w and y0 <= n[1] < y0 + h
                        and differs(*n)):
                    seen.add(n)
                    todo.append(n)
        xs, ys = [p[0] for p in seen], [p[1] for p in seen]
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def count_changed(self, other, box, threshold=40):
        return len(self.changed(other, box, threshold))


def distance(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


def background(picture, box=None):
    """The commonest colour of a picture (or of box in it)."""
    counts = {}
    for p in picture.pixels(box):
        counts[p] = counts.get(p, 0) + 1
    return max(counts, key=counts.get)


def ink(picture, box, paper, threshold=80):
    """How many pixels of box stand out from the colour paper."""
    return sum(1 for p in picture.pixels(box) if distance(p, paper) > threshold)


def new_icon_box(before, after, area, threshold=16):
    """Where an icon came into a panel: the leftmost group of columns of area
    (x, y, w, h) whose pixels changed between two captures of it, as (x, y,
    w, h) in the captures' coordinates; None while nothing changed."""
    x0, y0, w, h = area
    columns = [x for x in range(x0, x0 + w)
               if any(distance(before.pixel(x, y), after.pixel(x, y)) > threshold
                      for y in range(y0, y0 + h))]
    if not columns:
        return None
    group = [columns[0]]
    for x in columns[1:]:
        if x - group[-1] > 4:
            break
        group.append(x)
    rows = [y for y in range(y0, y0 + h)
            if any(distance(before.pixel(x, y), after.pixel(x, y)) > threshold for x in group)]
    return group[0], rows[0], group[-1] - group[0] + 1, rows[-1] - rows[0] + 1


def ink_box(picture, area, paper, threshold=16):
    """The bounding box (x, y, w, h) of the pixels of area that differ from
    the colour paper by more than threshold; None when none do."""
    x0, y0, w, h = area
    xs, ys = [], []
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            if distance(picture.pixel(x, y), paper) > threshold:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


class Word:
    def __init__(self, text, box, line):
        self.text, self.box, self.line = text, box, line

    @property
    def centre(self):
        x, y, w, h = self.box
        return x + w // 2, y + h // 2


def read_words(path, box=None, scale=3, invert=False):
    """The words tesseract reads in a picture, or in box (x, y, w, h) of it:
    the part cut out, turned grey (and inverted first for light text on a
    dark ground), scaled up, read; each word with its box in the picture's
    coordinates and the number of its line."""
    if box is None:
        box = (0, 0, *Picture(path).size)
    x0, y0, w, h = box
    with tempfile.TemporaryDirectory() as tmp:
        big = os.path.join(tmp, "big.png")
        subprocess.run([CONVERT, path, "-crop", f"{w}x{h}+{x0}+{y0}", "+repage", "-colorspace",
                        "Gray", *(["-negate"] if invert else []), "-resize", f"{scale * 100}%",
                        big], check=True)
        tsv = subprocess.run(["tesseract", big, "-", "--psm", "6", "tsv"], check=True,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True).stdout
    words = []
    for row in tsv.splitlines()[1:]:
        cells = row.split("\t")
        if len(cells) < 12 or not cells[11].strip():
            continue
        left, top, width, height = (int(c) // scale for c in cells[6:10])
        line = (int(cells[2]), int(cells[3]), int(cells[4]))  # block, paragraph, line
        words.append(Word(cells[11].strip(), (x0 + left, y0 + top, max(width, 1),
                                              max(height, 1)), line))
    return words


def read_lines(path, box=None, scale=3, invert=False):
    """read_words() grouped into lines: [(text, (x, y, w, h))] top to bottom."""
    return ocr_lines(read_words(path, box, scale, invert))


def find_line(lines, pattern):
    """The first of read_lines() whose text matches pattern (a regular
    expression, case ignored), or None."""
    wanted = re.compile(pattern, re.I)
    return next((line for line in lines if wanted.search(line[0])), None)


def ocr_lines(words):
    """The words grouped into lines: [(text, (x, y, w, h))] top to bottom."""
    lines = {}
    for word in words:
        lines.setdefault(word.line, []).append(word)
    found = []
    for group in lines.values():
        x = min(w.box[0] for w in group)
        y = min(w.box[1] for w in group)
        right = max(w.box[0] + w.box[2] for w in group)
        bottom = max(w.box[1] + w.box[3] for w in group)
        found.append((" ".join(w.text for w in group), (x, y, right - x, bottom - y)))
    return sorted(found, key=lambda line: line[1][1])


# --- X windows --------------------------------------------------------------------
class XWindow:
    def __init__(self, wid, x, y, width, height, wm_class):
        self.id, self.x, self.y, self.width, self.height = wid, x, y, width, height
        self.wm_class = wm_class
        self.viewable = self.override = False

    @property
    def box(self):
        return self.x, self.y, self.width, self.height

    def __repr__(self):
        return (f"<{self.id} {self.width}x{self.height}+{self.x}+{self.y} {self.wm_class}"
                f"{' viewable' if self.viewable else ''}{' override' if self.override else ''}>")


TREE_LINE = re.compile(r'^\s*(0x[0-9a-f]+) (?:"[^"]*"|\(has no name\)):'
                       r'(?: \(\)| \("([^"]*)" "[^"]*"\))?\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+'
                       r'[+-]?(-?\d+)[+-]?(-?\d+)')


def x_windows(run, wm_class=None, top_level=False):
    """The X server's windows (those of one WM_CLASS instance when given;
    only the root's children when top_level), with where they are on the
    screen and whether they are viewable and override-redirect. run(args)
    runs a command in the session and returns its standard output."""
    listing = run(["xwininfo", "-root", "-children" if top_level else "-tree"])
    found = []
    for line in listing.splitlines():
        m = TREE_LINE.match(line)
        if m and (wm_class is None or m.group(2) == wm_class):
            found.append(XWindow(m.group(1), int(m.group(5)), int(m.group(6)), int(m.group(3)),
                                 int(m.group(4)), m.group(2)))
    if found:
        script = 'for w in "$@"; do echo "== $w"; xwininfo -id "$w" 2>/dev/null; done'
        states = run(["sh", "-c", script, "-", *[w.id for w in found]])
        by_id = {w.id: w for w in found}
        current = None
        for line in states.splitlines():
            if line.startswith("== "):
                current = by_id.get(line[3:].strip())
            elif current and "Map State:" in line:
                current.viewable = "IsViewable" in line
            elif current and "Override Redirect State:" in line:
                current.override = line.split(":")[1].strip() == "yes"
    return found


def wait_lines(dorvo, wanted, timeout, what):
    """The trace once some line contains wanted."""
    return wait_for(lambda: [ln for ln in dorvo.trace() if wanted in ln], timeout, what)


def pause(seconds):
    """A gap a person leaves between two inputs (not a wait on anything)."""
    time.sleep(seconds)
