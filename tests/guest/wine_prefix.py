"""The Wine prefix the guest's Wine test uses, made on the host (where Wine
starts in seconds rather than minutes) while the guest boots, and handed to
the guest's user, since Wine only runs in a prefix its user owns.

Its D: is the guest's first CD drive the way Wine expects a real one:
dosdevices/d:: names the device (/dev/sr0), dosdevices/d: an empty folder
where nothing is mounted, and the registry marks d: as a CD-ROM. The relay
trace covers the calls the end-to-end tests read. The file "ready" (or
"failed", with the reason) in the prefix's folder says when it is done.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
from wine_session import RELAY_INCLUDE, WINE, WINESERVER  # noqa: E402

DEVICE = "/dev/sr0"


def folder(out):
    return os.path.join(out, "wine")


def run(args, env):
    done = subprocess.run(args, env=env, capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)}: status {done.returncode}: {done.stderr[-800:]}")


def make(out, uid):
    base = folder(out)
    prefix = os.path.join(base, "prefix")
    try:
        os.makedirs(prefix)
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                   WINEDLLOVERRIDES="winemenubuilder.exe=d")
        run([WINE, "wineboot", "-i"], env)
        reg = os.path.join(base, "drives.reg")
        with open(reg, "w") as f:
            f.write("\n".join(["REGEDIT4", "", r"[HKEY_LOCAL_MACHINE\Software\Wine\Drives]",
                               '"d:"="cdrom"', "", r"[HKEY_CURRENT_USER\Software\Wine\Debug]",
                               f'"RelayInclude"="{RELAY_INCLUDE}"', ""]))
        run([WINE, "regedit", "/S", "Z:" + reg.replace("/", "\\")], env)
        run([WINESERVER, "-w"], env)
        # Debian's Wine notes here the host's folder of its wineserver, which
        # the guest's user may not enter: the guest's Wine makes its own.
        if os.path.lexists(os.path.join(prefix, "wineserver")):
            os.unlink(os.path.join(prefix, "wineserver"))
        devices = os.path.join(prefix, "dosdevices")
        mount_point = os.path.join(base, "drive-d")
        os.makedirs(mount_point)
        for name, target in (("d::", DEVICE), ("d:", mount_point)):
            if os.path.lexists(os.path.join(devices, name)):
                os.unlink(os.path.join(devices, name))
            os.symlink(target, os.path.join(devices, name))
        for top, dirs, files in os.walk(base):
            for name in [top, *(os.path.join(top, n) for n in dirs + files)]:
                os.lchown(name, uid, uid)
        with open(os.path.join(base, "ready"), "w") as f:
            f.write(prefix + "\n")
    except Exception as problem:  # the guest's test reports it as its failure
        os.makedirs(base, exist_ok=True)
        with open(os.path.join(base, "failed"), "w") as f:
            f.write(f"{problem}\n")
