"""Makes what the guest boots from, in a cache kept between runs
(~/.cache/dorvo/guest, or $DORVO_GUEST_CACHE):

- Debian's kernel package (the one linux-image-amd64 depends on) and
  busybox-static, fetched with `apt-get download` and unpacked with
  `dpkg-deb -x`, never installed;
- an initramfs: busybox, the kernel modules the guest needs (with the modules
  they depend on, in load order) and init.sh as /init.

Each step is skipped when its result is already there, so a second run only
writes the initramfs again. Prints the kernel's and the initramfs's paths.
"""

import glob
import os
import re
import shutil
import subprocess

import newc

HERE = os.path.dirname(os.path.abspath(__file__))
# Disc drives (PIIX IDE, ATAPI), the host's files over 9p, the overlay that
# makes them writable, and the disc's file system for udisks2's mounts.
MODULES = ["ata_piix", "sr_mod", "virtio_pci", "9pnet_virtio", "9p", "overlay", "isofs",
           "nls_utf8"]
DEPENDS = re.compile(rb"\0depends=([^\0]*)\0")


def cache_dir():
    return os.environ.get("DORVO_GUEST_CACHE",
                          os.path.join(os.path.expanduser("~"), ".cache", "dorvo", "guest"))


def run(args, **kw):
    done = subprocess.run(args, capture_output=True, text=True, **kw)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def kernel_package():
    """The versioned image package that linux-image-amd64 depends on."""
    for attempt in range(2):
        done = subprocess.run(["apt-cache", "depends", "linux-image-amd64"], capture_output=True,
                              text=True)
        found = re.search(r"Depends: (linux-image-[0-9][\w.+-]*-amd64)\b", done.stdout)
        if found:
            return found.group(1)
        if attempt == 0:  # no package lists yet on a fresh machine
            run(["apt-get", "update", "-qq"])
    raise SystemExit("apt-cache does not know linux-image-amd64's kernel")


def fetch(debs, package):
    """The package's .deb in debs, downloaded unless one is there already."""

    found = glob.glob(os.path.join(debs, f"{package}_*.deb"))
    if not found:
        run(["apt-get", "download", package], cwd=debs)
        found = glob.glob(os.path.join(debs, f"{package}_*.deb"))
    if not found:
        raise SystemExit(f"apt-get download {package} left no .deb in {debs}")
    return sorted(found)[-1]


def unpacked(deb, into):
    if not os.path.isdir(into):
        partial = into + ".partial"
        shutil.rmtree(partial, ignore_errors=True)
        run(["dpkg-deb", "-x", deb, partial])
        os.rename(partial, into)
    return into


def load_order(module_root, wanted):
    """The .ko files of wanted and of every module they depend on, each after
    its dependencies."""
    paths = {}
    for path in glob.glob(os.path.join(module_root, "kernel", "**", "*.ko"), recursive=True):
        paths[os.path.basename(path)[:-3].replace("-", "_")] = path
    order = []

    def visit(name):
        name = name.replace("-", "_")
        if name in order:
            return
        if name not in paths:
            raise SystemExit(f"the guest kernel has no module {name}")
        with open(paths[name], "rb") as f:
            depends = DEPENDS.search(f.read())
        for dep in (depends.group(1).decode().split(",") if depends else []):
            if dep:
                visit(dep)
        order.append(name)

    for name in wanted:
        visit(name)
    return [paths[name] for name in order]


def prepare():
    """Returns the kernel's and the initramfs's paths, making what is missing."""
    cache = cache_dir()
    debs = os.path.join(cache, "debs")
    os.makedirs(debs, exist_ok=True)
    kernel_dir = os.path.join(cache, "kernel")
    busybox_dir = os.path.join(cache, "busybox")
    if not (glob.glob(os.path.join(kernel_dir, "boot", "vmlinuz-*"))
            and os.path.isdir(busybox_dir)):
        unpacked(fetch(debs, kernel_package()), kernel_dir)
        unpacked(fetch(debs, "busybox-static"), busybox_dir)
    vmlinuz = sorted(glob.glob(os.path.join(kernel_dir, "boot", "vmlinuz-*")))[-1]
    version = os.path.basename(vmlinuz)[len("vmlinuz-"):]
    modules = load_order(os.path.join(kernel_dir, "lib", "modules", version), MODULES)

    tree = {"bin": HERE, "modules": HERE, "init": os.path.join(HERE, "init.sh"),
            "bin/busybox": os.path.join(busybox_dir, "bin", "busybox")}
    for i, path in enumerate(modules):
        tree[f"modules/{i:02d}-{os.path.basename(path)}"] = path
    initramfs = os.path.join(cache, "initramfs.cpio")
    partial = f"{initramfs}.{os.getpid()}"  # two runs at once each write their own
    newc.write(partial, tree)
    os.replace(partial, initramfs)
    return vmlinuz, initramfs


if __name__ == "__main__":
    print("\n".join(prepare()))
