"""Reads the running program's memory at the addresses the program itself
uses, from outside the process.

Under the 64-bit Wine the program's Linux process maps everything at those
addresses. Under qemu's i386 emulation the Linux process is qemu's, and a
guest address is the host address less qemu's guest base; the base is found
from where the program's image is mapped (/proc/PID/maps) against where
Wine says it loaded it (its +loaddll trace).

CallCatcher stops one thread of the program at the moment Wine's relay
writes the trace line of a call (the write(2) that Wine makes before it
runs the call) and reads the call's arguments while the thread waits there,
so a record passed by address is read exactly as the callee receives it.
"""

import ctypes
import os
import re
import signal
import threading

from wine_session import relay_args

PTRACE_GETREGS = 12
PTRACE_DETACH = 17
PTRACE_SYSCALL = 24
PTRACE_SEIZE = 0x4206
PTRACE_INTERRUPT = 0x4207
PTRACE_O_TRACESYSGOOD = 1
PTRACE_EVENT_STOP = 128
WAIT_ALL = 0x40000000  # __WALL: threads too
SYS_WRITE = 1
ENOSYS = 38
# Indices in x86_64's struct user_regs_struct (27 registers).
RAX, RDX, RSI, RDI, ORIG_RAX = 10, 12, 13, 14, 15
WORD = (1 << 64) - 1

LOADED = re.compile(
    r'^[\d.]+:([0-9a-f]+):[0-9a-f]+:trace:loaddll:\w+ Loaded L"([^"]*)" at ([0-9A-Fa-f]+): native')
MAPPING = re.compile(r"^([0-9a-f]+)-[0-9a-f]+ \S+ ([0-9a-f]+) \S+ \d+\s+(.*)$")

_libc = ctypes.CDLL(None, use_errno=True)
_libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
_libc.ptrace.restype = ctypes.c_long


def _ptrace(request, tid, addr=0, data=0):
    if _libc.ptrace(request, tid, ctypes.c_void_p(addr), ctypes.c_void_p(data)) == -1:
        error = ctypes.get_errno()
        raise OSError(error, f"ptrace({request:#x}) of thread {tid}: {os.strerror(error)}")


def guest_base(pid, exe, lines, wine_pid):
    """The host address of the program's guest address 0: where its image's
    first page is mapped, less the address Wine's +loaddll line gives."""
    name = os.path.basename(exe).lower()
    loaded = [int(m.group(3), 16) for m in map(LOADED.match, lines)
              if m and m.group(1) == wine_pid and m.group(2).lower().endswith("\\" + name)]
    if not loaded:
        raise AssertionError(f"no +loaddll line for {name} of process {wine_pid}")
    exe = os.path.realpath(exe)
    with open(f"/proc/{pid}/maps") as f:
        starts = [int(m.group(1), 16) for m in map(MAPPING.match, f)
                  if m and int(m.group(2), 16) == 0 and m.group(3) == exe]
    if not starts:
        raise AssertionError(f"{exe} is not mapped in process {pid}")
    return min(starts) - loaded[0]


class Memory:
    """The memory of Linux process pid, read at guest addresses."""

    def __init__(self, pid, base):
        self.pid, self.base = pid, base

    def host(self, address, size):
        with open(f"/proc/{self.pid}/mem", "rb", buffering=0) as f:
            f.seek(address)
            return f.read(size)

    def read(self, address, size):
        return self.host(self.base + address, size)

    def string(self, address, limit=256):
        """The NUL-terminated string at address (at most limit bytes), read a
        page at a time so that no unmapped page after it is touched."""
        data = b""
        while b"\0" not in data and len(data) < limit:
            at = address + len(data)
            data += self.read(at, min(limit - len(data), 4096 - (self.base + at) % 4096))
        return data.split(b"\0")[0].decode("latin-1")


class CallCatcher(threading.Thread):
    """Traces thread tid of Linux process pid (by default its first thread).
    For each relay line "Call NAME(args)" it writes, inspect(args, memory)
    runs while the thread is held before the call; the results are kept in
    `caught` with the line. Tracing ends after `limit` calls, at the first
    line that contains `until`, when the process ends, or on stop()."""

    def __init__(self, pid, base, name, inspect, limit=None, until=None, tid=None):
        super().__init__(daemon=True)
        self.pid, self.tid = pid, tid or pid
        self.memory = Memory(pid, base)
        self.call = re.compile(r":Call " + re.escape(name) + r"\((.*)\) ret=", re.IGNORECASE)
        self.inspect, self.limit, self.until = inspect, limit, until
        self.caught = []  # (trace line, what inspect returned)
        self.error = None
        self.ready, self._stop_asked = threading.Event(), threading.Event()

    def stop(self, timeout=10):
        self._stop_asked.set()
        self.join(timeout)
        if self.is_alive():
            raise AssertionError("the call catcher did not let go of the program")

    def run(self):
        try:
            self._trace()
        except BaseException as error:  # reported to the test by finish()
            self.error = error
        finally:
            self.ready.set()

    def finish(self, timeout):
        """Waits for the tracing to end; returns what was caught."""
        self.join(timeout)
        if self.is_alive():
            self.stop()
        if self.error:
            raise self.error
        return self.caught

    def _wait(self):
        _, status = os.waitpid(self.tid, WAIT_ALL)
        return status if os.WIFSTOPPED(status) else None

    def _trace(self):
        _ptrace(PTRACE_SEIZE, self.tid, 0, PTRACE_O_TRACESYSGOOD)
        _ptrace(PTRACE_INTERRUPT, self.tid)
        if self._wait() is None:
            return
        _ptrace(PTRACE_SYSCALL, self.tid)
        self.ready.set()
        regs = (ctypes.c_ulong * 27)()
        while True:
            status = self._wait()
            if status is None:
                return  # the process ended
            stop, resend, done = os.WSTOPSIG(status), 0, self._stop_asked.is_set()
            if stop == signal.SIGTRAP | 0x80:
                _ptrace(PTRACE_GETREGS, self.tid, 0, ctypes.addressof(regs))
                # On entry to a system call the kernel has put -ENOSYS in rax.
                if regs[RAX] == -ENOSYS & WORD and regs[ORIG_RAX] == SYS_WRITE:
                    written = self.memory.host(regs[RSI], min(regs[RDX], 65536))
                    done = self._written(written.decode("latin-1")) or done
            elif status >> 16 != PTRACE_EVENT_STOP:
                resend = stop  # a signal for the program: deliver it
            if done:
                _ptrace(PTRACE_DETACH, self.tid, 0, resend)
                return
            _ptrace(PTRACE_SYSCALL, self.tid, 0, resend)

    def _written(self, text):
        for line in text.splitlines():
            m = self.call.search(line)
            if m:
                args = relay_args(m.group(1))
                self.caught.append((line, self.inspect([int(a.split()[0], 16) for a in args],
                                                       self.memory)))
                if self.limit is not None and len(self.caught) >= self.limit:
                    return True
            elif self.until and self.until in line:
                return True
        return False
