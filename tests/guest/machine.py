"""The guest machine on the host's side: QEMU under TCG with two ATAPI CD
drives, each on an IDE channel of its own as each drive of a desktop has its
own port, so that one drive's slow answer holds up nobody else's (ide0-cd0
with a disc, ide1-cd0 empty or with a second one), the host's file system shared
read-only and the run's folder read-write over 9p, the console in a file,
and two QMP monitors: one the host keeps (every event is logged), and one the
guest reaches through its second serial port (ttyS1), which a thread here
joins to that monitor once the guest asks for it with a line "qmp".
"""

import json
import os
import selectors
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "common"))
from qmp import Qmp  # noqa: E402
from waiting import wait_for  # noqa: E402


def connect(path, timeout=60):
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    wait_for(lambda: os.path.exists(path) and sock.connect_ex(path) == 0, timeout,
             f"QEMU's socket {path}")
    return sock


class Machine:
    def __init__(self, kernel, initramfs, out, disc, memory_mb=3072, cpus=2, second_disc=None):
        self.out = out
        self.sockets = os.path.join(out, "sockets")
        os.makedirs(self.sockets, exist_ok=True)
        self.events_log = os.path.join(out, "qmp-events.log")
        self.command = [
            "qemu-system-x86_64", "-accel", "tcg", "-cpu", "qemu64", "-nodefaults",
            "-smp", str(cpus), "-m", str(memory_mb), "-display", "none", "-no-reboot",
            "-kernel", kernel, "-initrd", initramfs,
            "-append", "console=ttyS0 panic=-1 quiet "
                       f"dorvo.run={os.path.join(HERE, 'stage2.sh')} dorvo.out={out}",
            "-serial", f"file:{os.path.join(out, 'console.log')}",
            "-chardev", f"socket,id=agent,path={self.sockets}/serial,server=on,wait=off",
            "-serial", "chardev:agent",
            "-qmp", f"unix:{self.sockets}/qmp-host,server=on,wait=off",
            "-chardev", f"socket,id=guestqmp,path={self.sockets}/qmp-guest,server=on,wait=off",
            "-mon", "chardev=guestqmp,mode=control",
            "-drive", f"file={disc},media=cdrom,if=ide,index=0,readonly=on",
            "-drive", (f"file={second_disc},media=cdrom,if=ide,index=2,readonly=on" if second_disc
                       else "if=ide,index=2,media=cdrom"),
            "-virtfs", "local,path=/,mount_tag=host,security_model=none,readonly=on,"
                       "multidevs=remap",
            "-virtfs", f"local,path={out},mount_tag=out,security_model=none,multidevs=remap",
        ]
        self.process = self.qmp = None
        self._socks = []

    def start(self):
        self.qemu_log = open(os.path.join(self.out, "qemu.log"), "w")
        self.process = subprocess.Popen(self.command, stdout=self.qemu_log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        host = connect(os.path.join(self.sockets, "qmp-host"))
        self._socks.append(host)
        self.qmp = Qmp(host.fileno(), host.fileno())
        threading.Thread(target=self._log_events, daemon=True).start()
        threading.Thread(target=self._relay, daemon=True).start()
        return self

    def _log_events(self):
        """Every event of the host's monitor, one JSON line each, as it comes."""
        written = 0
        with open(self.events_log, "w") as log:
            while self.process.poll() is None or written < len(self.qmp.events):
                for event in self.qmp.events[written:]:
                    event = dict(event, host_time=round(time.time(), 3))
                    log.write(json.dumps(event) + "\n")
                    written += 1
                log.flush()
                time.sleep(0.2)

    def _relay(self):
        """Joins the guest's ttyS1 to the second monitor, byte for byte, after
        the guest's "qmp" line (so the monitor's greeting is not lost before
        the guest listens)."""
        serial = connect(os.path.join(self.sockets, "serial"))
        self._socks.append(serial)
        asked = b""
        while b"qmp\n" not in asked:
            data = serial.recv(4096)
            if not data:
                return
            asked += data
        monitor = connect(os.path.join(self.sockets, "qmp-guest"))
        self._socks.append(monitor)
        pairs = {serial: monitor, monitor: serial}
        chooser = selectors.DefaultSelector()
        for sock in pairs:
            chooser.register(sock, selectors.EVENT_READ)
        while True:
            for key, _ in chooser.select():
                try:
                    data = key.fileobj.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    return
                pairs[key.fileobj].sendall(data)

    def wait(self, timeout):
        """Waits for the guest to power off; kills it after timeout seconds.
        Returns QEMU's exit status, or None when it had to be killed."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        finally:
            for sock in self._socks:
                sock.close()
            self.qemu_log.close()

    def tray_events(self):
        return self.qmp.tray_events()
