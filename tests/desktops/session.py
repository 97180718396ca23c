"""What every desktop session of these tests shares: where outputs go, the
disc images behind the drives, Dorvo's process inside the root and its
trace, and reading screenshots (pixels and, through tesseract, words).

Screenshots are read with the host's ImageMagick (/usr/bin/convert, to PPM)
and tesseract-ocr; the root needs neither.
"""

import os
import re
import shutil
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TESTS, "common"))
sys.path.insert(0, os.path.join(TESTS, "e2e_linux"))
from trace_file import Trace  # noqa: E402
from waiting import wait_for  # noqa: E402,F401 (the sessions and cases take it from here)

CONVERT = "/usr/bin/convert"  # ImageMagick's own, whatever PATH holds first
TESSERACT = "tesseract"


def out_dir(desktop, name):
    """A fresh folder for one desktop's outputs:
    $DORVO_E2E_OUT/desktops/<desktop>/<name> (default under /tmp/dorvo-e2e)."""
    base = os.environ.get("DORVO_E2E_OUT", "/tmp/dorvo-e2e")
    path = os.path.join(base, "desktops", desktop, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def deb_path():
    """Dorvo's package under test: DORVO_DEB, or the linux preset's build."""
    path = os.environ.get("DORVO_DEB") or os.path.join(os.path.dirname(TESTS), "build", "linux",
                                                       "dorvo_1.0.0_amd64.deb")
    if not os.path.isfile(path):
        raise AssertionError(f"no package at {path}: cmake --preset linux && cmake --build"
                             " --preset linux --target package")
    return path


# --- drives -------------------------------------------------------------------------
def make_disc(path, label):
    """An ISO 9660 image with a Joliet tree and the volume ID label."""
    content = path + ".d"
    os.makedirs(content, exist_ok=True)
    with open(os.path.join(content, "track01.txt"), "w") as f:
        f.write("a file, so that the image has one\n")
    subprocess.run(["xorriso", "-as", "mkisofs", "-V", label, "-J", "-o", path, content],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(content)
    return path


def install_drives(root, drives):
    """Disc images in the root for {letter: label or None}; None leaves the
    drive empty (its path names no file). Returns DORVO_DRIVES's value."""
    folder = "/srv/discs"
    os.makedirs(root.host_path(folder), exist_ok=True)
    setting = []
    for letter, label in sorted(drives.items()):
        inside = f"{folder}/drive-{letter.lower()}.iso"
        if label is not None:
            make_disc(root.host_path(inside), label)
        setting.append(f"{letter.upper()}={inside}")
    return ";".join(setting)


# --- Dorvo ------------------------------------------------------------------------------
class Dorvo:
    """Dorvo running as the desktop's user inside the root: its trace (the
    file DORVO_TRACE names, read on the host) and its standard error."""

    def __init__(self, root, env, folder, name):
        """folder: a host folder for its stderr; the trace is written inside
        the root and read through root.host_path."""
        self.root = root
        inside = f"/tmp/{name}"
        os.makedirs(root.host_path(inside), exist_ok=True)
        os.chown(root.host_path(inside), 1000, 1000)
        self.trace_inside = f"{inside}/trace.log"
        self.trace_file = Trace(root.host_path(self.trace_inside))
        self.stderr_path = os.path.join(folder, f"{name}.stderr")
        self.folder, self.name = folder, name
        env = dict(env, DORVO_TRACE=self.trace_inside)
        with open(self.stderr_path, "wb") as err:
            self.process = root.popen_as_user(["dorvo"], env, stdout=subprocess.DEVNULL,
                                              stderr=err)
        self.pid = self.process.pid

    def trace(self):
        """The trace's lines so far, as text."""
        return [line.text for line in self.trace_file.lines()]

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        if self.alive():
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.keep_trace()

    def keep_trace(self):
        """A copy of the trace beside the other outputs."""
        source = self.root.host_path(self.trace_inside)
        if os.path.exists(source):
            shutil.copy(source, os.path.join(self.folder, f"{self.name}.trace"))


# --- screenshots ------------------------------------------------------------------------
class Picture:
    """A screenshot's RGB pixels (read once through ImageMagick)."""

    def __init__(self, path):
        self.path = path
        data = subprocess.run([CONVERT, path, "-depth", "8", "ppm:-"], capture_output=True,
                              check=True).stdout
        fields, at = [], 0
        while len(fields) < 4:  # P6, width, height, maximum, each after white space
            while data[at:at + 1].isspace():
                at += 1
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = data[at + 1:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def clip(self, box):
        x, y, w, h = box
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        return x0, y0, max(0, x1 - x0), max(0, y1 - y0)

    def pixels(self, box):
        x, y, w, h = self.clip(box)
        return [self.pixel(i, j) for j in range(y, y + h) for i in range(x, x + w)]

    def changed_box(self, other, box, threshold=40):
        """The bounding box (x, y, w, h) of the pixels in box that differ from
        other's by more than threshold in some channel, or None."""
        x, y, w, h = self.clip(box)
        xs, ys = [], []
        mine, theirs, stride = self.data, other.data, self.width * 3
        for j in range(y, y + h):
            row = j * stride
            for i in range(x, x + w):
                k = row + i * 3
                if (abs(mine[k] - theirs[k]) > threshold or abs(mine[k + 1] - theirs[k + 1])
                        > threshold or abs(mine[k + 2] - theirs[k + 2]) > threshold):
                    xs.append(i)
                    ys.append(j)
        if not xs:
            return None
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
        x, y, w, h = self.clip(box)
        return sum(1 for j in range(y, y + h) for i in range(x, x + w)
                   if max(abs(a - b) for a, b in zip(self.pixel(i, j), other.pixel(i, j)))
                   > threshold)


class Word:
    def __init__(self, text, box, line, conf):
        self.text, self.box, self.line, self.conf = text, box, line, conf

    @property
    def centre(self):
        x, y, w, h = self.box
        return x + w // 2, y + h // 2

    def __repr__(self):
        return f"{self.text!r}@{self.box}"


def read_words(path, box, scale=3, invert=False):
    """The words tesseract reads in box of a screenshot, each with its box in
    screen coordinates and the number of its line; the crop is scaled up
    (and inverted for light text on dark) so that small menu text reads."""
    x0, y0, _, _ = box
    work = path[:-4] + f"-ocr-{x0}-{y0}.png"
    args = [CONVERT, path, "-crop", "{2}x{3}+{0}+{1}".format(*box), "+repage",
            "-colorspace", "Gray", "-filter", "Lanczos", "-resize", f"{scale * 100}%"]
    if invert:
        args.append("-negate")
    subprocess.run(args + [work], check=True)
    tsv = subprocess.run([TESSERACT, work, "-", "--psm", "6", "tsv"], capture_output=True,
                         text=True, check=True).stdout
    words = []
    for row in tsv.splitlines()[1:]:
        cols = row.split("\t")
        if len(cols) < 12 or not cols[11].strip():
            continue
        left, top, width, height = (int(c) for c in cols[6:10])
        line = (int(cols[2]), int(cols[3]), int(cols[4]))
        words.append(Word(cols[11].strip(), (x0 + left // scale, y0 + top // scale,
                                             max(1, width // scale), max(1, height // scale)),
                          line, float(cols[10])))
    return words


def lines_of(words):
    """The words grouped into lines of text: [(text, box)] top to bottom."""
    grouped = {}
    for w in words:
        grouped.setdefault(w.line, []).append(w)
    lines = []
    for ws in grouped.values():
        x0 = min(w.box[0] for w in ws)
        y0 = min(w.box[1] for w in ws)
        x1 = max(w.box[0] + w.box[2] for w in ws)
        y1 = max(w.box[1] + w.box[3] for w in ws)
        lines.append((" ".join(w.text for w in ws), (x0, y0, x1 - x0, y1 - y0)))
    return sorted(lines, key=lambda item: item[1][1])


def find_line(lines, pattern):
    """The first line whose text matches pattern (a regular expression,
    case ignored), as (text, box), or None."""
    wanted = re.compile(pattern, re.I)
    return next((line for line in lines if wanted.search(line[0])), None)
