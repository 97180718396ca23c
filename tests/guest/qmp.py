"""A client of QEMU's machine protocol (QMP): one JSON object a line, the
greeting first, then qmp_capabilities, then commands with their replies and
events (DEVICE_TRAY_MOVED and others) in between.

It speaks over any pair of file descriptors: the host's connection to QEMU's
socket, or, in the guest, the serial port that the host joins to a second
monitor of the same QEMU (relay.py). A thread reads the stream; events are
kept in order of arrival, each with its index (seq), so a test can ask for
the events after a given point without looking at clocks.
"""

import json
import os
import threading

from waiting import wait_for

TRAY_MOVED = "DEVICE_TRAY_MOVED"


class QmpError(Exception):
    pass


class Qmp:
    def __init__(self, read_fd, write_fd, timeout=120):
        self.read_fd, self.write_fd, self.timeout = read_fd, write_fd, timeout
        self._lock = threading.Condition()
        self._command = threading.Lock()
        self.events, self._replies, self._greeting, self.closed = [], [], None, False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        wait_for(lambda: self._greeting or self.closed, timeout, "QEMU's QMP greeting")
        if self.closed:
            raise QmpError("the QMP connection closed before its greeting")
        self.execute("qmp_capabilities")

    def _read(self):
        pending = b""
        while True:
            try:
                data = os.read(self.read_fd, 4096)
            except OSError:
                data = b""
            if not data:
                break
            pending += data
            *lines, pending = pending.split(b"\n")
            for line in lines:
                start = line.find(b"{")  # anything before the first object is noise
                if start < 0:
                    continue
                try:
                    message = json.loads(line[start:])
                except ValueError:
                    continue
                with self._lock:
                    if "QMP" in message:
                        self._greeting = message
                    elif "event" in message:
                        message["seq"] = len(self.events)
                        self.events.append(message)
                    else:
                        self._replies.append(message)
                    self._lock.notify_all()
        with self._lock:
            self.closed = True
            self._lock.notify_all()

    def execute(self, command, **arguments):
        """Sends a command and returns its "return" value; a QmpError for an
        "error" reply."""
        request = {"execute": command}
        if arguments:
            request["arguments"] = arguments
        with self._command:
            with self._lock:
                self._replies.clear()
            os.write(self.write_fd, json.dumps(request).encode() + b"\n")
            with self._lock:
                if not self._lock.wait_for(lambda: self._replies or self.closed, self.timeout):
                    raise QmpError(f"no reply to {command} in {self.timeout} s")
                if not self._replies:
                    raise QmpError(f"the QMP connection closed during {command}")
                reply = self._replies.pop(0)
        if "error" in reply:
            raise QmpError(f"{command}: {reply['error'].get('desc', reply['error'])}")
        return reply.get("return")

    # --- the drives ------------------------------------------------------------------
    def block(self, device):
        """query-block's entry for a drive (ide0-cd0, ide1-cd0)."""
        for entry in self.execute("query-block"):
            if entry["device"] == device:
                return entry
        raise QmpError(f"query-block lists no {device}")

    def tray_events(self, after=-1, device=None):
        """The DEVICE_TRAY_MOVED events after index after: (seq, device, open)."""
        with self._lock:
            return [(e["seq"], e["data"]["device"], e["data"]["tray-open"]) for e in self.events
                    if e["event"] == TRAY_MOVED and e["seq"] > after
                    and device in (None, e["data"]["device"])]

    def last_seq(self):
        with self._lock:
            return len(self.events) - 1
