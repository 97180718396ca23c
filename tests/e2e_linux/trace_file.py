"""Reads the Linux edition's call trace (the file named by DORVO_TRACE):

    12.345:Call mciSendStringA("open D: type cdaudio alias DriveD wait",0,0,0)
    12.346:Ret  mciSendStringA() retval=0
    12.346:Note ioctl(/dev/sr0,CDROMEJECT)=-1 ENOTTY

Every line keeps its index in the file (seq): the order of events comes from
it, never from the time stamps, which have a resolution of 1 ms and often tie.
"""

import re

LINE = re.compile(r"^(\d+\.\d+):(Call|Ret |Note) (.*)$")
CALL = re.compile(r"^(\w+)\((.*)\)$")
RET = re.compile(r"^(\w+)\(\) retval=(.*)$")
ESCAPE = re.compile(r'\\(x[0-9A-Fa-f]{2}|.)')


def unquote(text):
    """A quoted argument as the trace writes it, back to its bytes as text
    (each byte one character, as latin-1)."""
    simple = {"n": "\n", "t": "\t", "\\": "\\", '"': '"'}
    return ESCAPE.sub(lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "x"
                      else simple.get(m.group(1), m.group(1)), text[1:-1])


def split_args(text):
    """The arguments of a call, split at the commas outside quotes and braces."""
    args, depth, quoted, start, i = [], 0, False, 0, 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "({[":
            depth += 1
        elif c in ")}]":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
        i += 1
    if text.strip():
        args.append(text[start:].strip())
    return args


def number(text):
    """An integer argument or result, written in decimal or as 0x hex."""
    text = text.strip()
    return int(text, 16) if text.lower().startswith(("0x", "-0x")) else int(text)


class Line:
    def __init__(self, seq, time, kind, name, args, value, text):
        self.seq, self.time, self.kind, self.name = seq, time, kind, name
        self.args, self.value, self.text = args, value, text

    def arg(self, i):
        """Argument i as an integer."""
        return number(self.args[i])

    def string(self, i=0):
        """The i-th quoted argument, unescaped (None when there is none)."""
        quoted = [a for a in self.args if a.startswith('"')]
        return unquote(quoted[i]) if len(quoted) > i else None

    def record(self, i):
        """Argument i as a record, {name=value,...}: a dict of its fields, texts
        unquoted and the rest as written."""
        text = self.args[i]
        if not (text.startswith("{") and text.endswith("}")):
            raise AssertionError(f"argument {i} of {self!r} is not a record")
        fields = {}
        for field in split_args(text[1:-1]):
            name, _, value = field.partition("=")
            fields[name] = unquote(value) if value.startswith('"') else value
        return fields

    def __repr__(self):
        return f"#{self.seq} {self.time:.3f} {self.kind} {self.text}"


class Trace:
    def __init__(self, path):
        self.path = path
        self._offset, self._rest, self._lines = 0, b"", []

    def lines(self):
        """Every complete line so far, parsed; read incrementally."""
        try:
            with open(self.path, "rb") as f:
                f.seek(self._offset)
                data = f.read()
        except FileNotFoundError:
            return self._lines
        self._offset += len(data)
        data = self._rest + data
        complete, _, self._rest = data.rpartition(b"\n")
        for raw in complete.decode("latin-1").splitlines() if complete else []:
            seq = len(self._lines)
            m = LINE.match(raw)
            if not m:
                self._lines.append(Line(seq, None, "Other", None, [], None, raw))
                continue
            time, kind, text = float(m.group(1)), m.group(2).strip(), m.group(3)
            name, args, value = None, [], None
            if kind == "Call" and CALL.match(text):
                name, args = CALL.match(text).group(1), split_args(CALL.match(text).group(2))
            elif kind == "Ret" and RET.match(text):
                name, value = RET.match(text).groups()
            self._lines.append(Line(seq, time, kind, name, args, value, text))
        return self._lines

    def calls(self, name, after=-1):
        return [ln for ln in self.lines() if ln.kind == "Call" and ln.name == name
                and ln.seq > after]

    def results(self, name):
        """Each call of name with the line of its return (None while it has
        not returned). The program has one thread, so calls of one name nest
        like brackets."""
        pairs, open_calls = [], []
        for ln in self.lines():
            if ln.name != name:
                continue
            if ln.kind == "Call":
                open_calls.append(len(pairs))
                pairs.append([ln, None])
            elif ln.kind == "Ret" and open_calls:
                pairs[open_calls.pop()][1] = ln
        return [tuple(p) for p in pairs]

    def painted_alphas(self, hwnd):
        """The alphas window hwnd may show once the program has stopped:
        that of the last SetLayeredWindowAttributes on it that returned, and
        that of one still under way (its painting may or may not have gone
        out)."""
        shown, pending = None, None
        for line in self.lines():
            if line.name != "SetLayeredWindowAttributes":
                continue
            if line.kind == "Call" and line.args[0] == hwnd:
                pending = line.arg(2)
            elif line.kind == "Ret" and pending is not None:
                shown, pending = pending, None
        return {a for a in (shown, pending) if a is not None}

    def notes(self, pattern=""):
        wanted = re.compile(pattern)
        return [ln for ln in self.lines() if ln.kind == "Note" and wanted.search(ln.text)]
