"""The Debian 13 root the desktop-shell tests run in, as a chroot of this
machine: made (or taken from the cache) by make_root.sh, a writable copy of
it per test run, the kernel's file systems bound in, Dorvo's package
installed by apt, and an ordinary user who runs the desktop.

    with Root(deb) as root:
        root.run_as_user(["gnome-shell", ...], env)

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

HERE = os.path.dirname(os.path.abspath(__file__))
USER = "desk"
UID = 1000


def cached_root():
    """The cached root's folder, made first if needed (minutes, once)."""
    out = subprocess.run(["bash", os.path.join(HERE, "make_root.sh")], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return out.strip().splitlines()[-1]


class Root:
    def __init__(self, deb, base=None):
        self.deb = deb
        self.base = base or cached_root()
        self.path = None
        self.mounts = []

    # --- setting up -------------------------------------------------------
    def __enter__(self):
        try:
            return self._enter()
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def _enter(self):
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
        # mmdebstrap leaves /etc/machine-id empty, which dbus-uuidgen refuses
        # to fill: an empty one goes first.
        machine_id = self._in("etc/machine-id")
        if os.path.exists(machine_id) and os.path.getsize(machine_id) == 0:
            os.unlink(machine_id)
        self.chroot(["dbus-uuidgen", "--ensure=/etc/machine-id"])
        self.chroot(["useradd", "-m", "-u", str(UID), "-s", "/bin/bash", USER])
        runtime = self._in(f"run/user/{UID}")
        os.makedirs(runtime)
        os.chown(runtime, UID, UID)
        os.chmod(runtime, 0o700)
        self.install(self.deb)
        return self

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
        return subprocess.run(["/usr/sbin/chroot", self.path, *args], env=full, check=check,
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
        return subprocess.Popen(["/usr/sbin/chroot", f"--userspec={UID}:{UID}", self.path, *args],
                                env=env, start_new_session=True, **kw)

    def run_as_user(self, args, env, **kw):
        return subprocess.run(["/usr/sbin/chroot", f"--userspec={UID}:{UID}", self.path, *args],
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
        for sig, grace in ((signal.SIGTERM, 5.0), (signal.SIGKILL, 5.0)):
            for pid in self.processes():
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + grace
            while self.processes() and time.monotonic() < deadline:
                time.sleep(0.1)

    def __exit__(self, *exc):
        if self.path is None:
            return False
        self.stop_processes()
        subprocess.run(["umount", "-l", self._in(f"run/user/{UID}/doc")],
                       stderr=subprocess.DEVNULL, check=False)
        for target in reversed(self.mounts):
            subprocess.run(["umount", "-R", "-l", target], stderr=subprocess.DEVNULL,
                           check=False)
        shutil.rmtree(self.work, ignore_errors=True)
        return False

    def _mount(self, args):
        subprocess.run(["mount", *args], check=True)
        self.mounts.append(args[-1])
