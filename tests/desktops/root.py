"""The Debian 13 root the desktop-shell tests run in, as a chroot of this
machine: made (or taken from the cache) by make_root.sh, a writable copy of
it per test run, the kernel's file systems bound in, Dorvo's package
installed by apt, and an ordinary user who runs the desktop.

    with Root(deb) as root:
        root.run_as_user(["gnome-shell", ...], env)

With own_network=True every process of the root runs in a network
namespace of its own (a `sleep` started by `unshare --net` holds it; the
others join it with nsenter). Abstract unix sockets, which X servers and
dbus-daemon listen on beside their socket files, belong to the network
namespace: in a namespace of its own a session's Xwayland or Xvfb gets
display :0 whatever displays other programs on this machine hold.

Everything started inside is ended when the root is left: each process whose
/proc/PID/root is the root, then the document portal's FUSE mount, then the
binds, in that order (a bind under a live FUSE mount will not unmount).
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
USER = "desk"
UID = 1000
CHROOT = "/usr/sbin/chroot"  # absolute: the user's PATH, which finds the command, has no sbin


def cached_root():
    """The cached root's folder, made first if needed (minutes, once)."""
    out = subprocess.run(["bash", os.path.join(HERE, "make_root.sh")], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return out.strip().splitlines()[-1]


class Root:
    def __init__(self, deb, base=None, own_network=False):
        self.deb = deb
        self.base = base or cached_root()
        self.own_network = own_network
        self.path = None
        self.mounts = []
        self.enter = []  # what each command inside is run under (nsenter)
        self.holder = None

    # --- setting up -------------------------------------------------------
    def __enter__(self):
        try:
            self._set_up()
        except BaseException:
            self.__exit__(None, None, None)  # no mount left behind by a half-made root
            raise
        return self

    def _set_up(self):
        work = tempfile.mkdtemp(prefix="dorvo-desktop-")
        self.work = work
        # An overlay keeps the cached root as it is: each run starts clean.
        self.path = os.path.join(work, "root")
        for sub in ("upper", "work", "root"):
            os.makedirs(os.path.join(work, sub))
        self._mount(["-t", "overlay", "overlay", "-o",
                     f"lowerdir={self.base},upperdir={work}/upper,workdir={work}/work",
                     self.path])
        self._mount(["-t", "proc", "proc", self._in("proc")])
        self._mount(["--rbind", "/sys", self._in("sys")])
        self._mount(["--bind", "/dev", self._in("dev")])
        self._mount(["--bind", "/dev/pts", self._in("dev/pts")])
        self._mount(["-t", "tmpfs", "tmpfs", self._in("dev/shm")])
        self._mount(["-t", "tmpfs", "tmpfs", self._in("run")])
        os.chmod(self._in("tmp"), 0o1777)
        os.makedirs(self._in("tmp/.X11-unix"), exist_ok=True)
        os.chmod(self._in("tmp/.X11-unix"), 0o1777)
        # mmdebstrap leaves /etc/machine-id empty, which dbus-uuidgen --ensure refuses.
        with open(self._in("etc/machine-id"), "w") as f:
            f.write(uuid.uuid4().hex + "\n")
        self.chroot(["useradd", "-m", "-u", str(UID), "-s", "/bin/bash", USER])
        runtime = self._in(f"run/user/{UID}")
        os.makedirs(runtime)
        os.chown(runtime, UID, UID)
        os.chmod(runtime, 0o700)
        self.install(self.deb)  # before the namespace: apt may need the network
        if self.own_network:
            self._hold_network()

    def _hold_network(self):
        """A new network namespace, held by a process inside the root (so
        that leaving the root ends it with the rest)."""
        holder = subprocess.Popen(["unshare", "--net", CHROOT, self.path, "sleep", "infinity"],
                                  start_new_session=True)
        real = os.path.realpath(self.path)
        deadline = time.monotonic() + 30
        while True:
            try:
                if os.readlink(f"/proc/{holder.pid}/root") == real:
                    break
            except OSError:
                pass
            if holder.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("unshare --net did not start its holder")
            time.sleep(0.05)
        self.holder = holder
        self.enter = ["nsenter", f"--net=/proc/{holder.pid}/ns/net"]

    def install(self, deb):
        shutil.copy(deb, self._in("tmp/dorvo.deb"))
        env = dict(DEBIAN_FRONTEND="noninteractive")
        done = self.chroot(["apt-get", "install", "-y", "-q", "--no-install-recommends",
                            "/tmp/dorvo.deb"], env=env, check=False)
        if done.returncode != 0:  # the root's package lists are gone: fetch them
            self.chroot(["apt-get", "update", "-q"], env=env)
            self.chroot(["apt-get", "install", "-y", "-q", "--no-install-recommends",
                         "/tmp/dorvo.deb"], env=env)

    # --- running ----------------------------------------------------------
    def _in(self, relative):
        return os.path.join(self.path, relative)

    def host_path(self, inside):
        """Where a path of the root lies on this machine."""
        return self._in(inside.lstrip("/"))

    def chroot(self, args, env=None, check=True, **kw):
        full = {"PATH": "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", "LANG": "C.UTF-8"}
        full.update(env or {})
        return subprocess.run([*self.enter, CHROOT, self.path, *args], env=full, check=check,
                              stdout=kw.pop("stdout", subprocess.DEVNULL),
                              stderr=kw.pop("stderr", subprocess.DEVNULL), **kw)

    def user_env(self, **extra):
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": f"/home/{USER}",
               "USER": USER, "LOGNAME": USER, "LANG": "C.UTF-8",
               "XDG_RUNTIME_DIR": f"/run/user/{UID}"}
        env.update(extra)
        return env

    def popen_as_user(self, args, env, **kw):
        """A process of the desktop's user inside the root."""
        return subprocess.Popen([*self.enter, CHROOT, f"--userspec={UID}:{UID}", self.path, *args],
                                env=env, start_new_session=True, **kw)

    def run_as_user(self, args, env, **kw):
        return subprocess.run([*self.enter, CHROOT, f"--userspec={UID}:{UID}", self.path, *args],
                              env=env, **kw)

    # --- leaving ----------------------------------------------------------
    def processes(self):
        """The pids of processes running inside the root."""
        real = os.path.realpath(self.path)
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.readlink(f"/proc/{entry}/root") == real:
                    pids.append(int(entry))
            except OSError:
                pass
        return pids

    def stop_processes(self):
        """Ends every process inside the root but the network namespace's
        holder, and the document portal's FUSE mount: a desktop session is
        over, the root and the user's home stay for the next one."""
        keep = {self.holder.pid} if self.holder is not None else set()
        for sig, grace in ((signal.SIGTERM, 5.0), (signal.SIGKILL, 5.0)):
            for pid in self.processes():
                if pid in keep:
                    continue
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + grace
            while set(self.processes()) - keep and time.monotonic() < deadline:
                time.sleep(0.1)
        subprocess.run(["umount", "-l", self._in(f"run/user/{UID}/doc")],
                       stderr=subprocess.DEVNULL, check=False)

    def __exit__(self, *exc):
        if self.path is None:
            return False
        self.stop_processes()
        if self.holder is not None:
            self.holder.kill()
            self.holder.wait()
        for target in reversed(self.mounts):
            subprocess.run(["umount", "-R", "-l", target], stderr=subprocess.DEVNULL,
                           check=False)
        shutil.rmtree(self.work, ignore_errors=True)
        return False

    def _mount(self, args):
        subprocess.run(["mount", *args], check=True)
        self.mounts.append(args[-1])
