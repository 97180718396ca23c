#!/usr/bin/python3
"""Runs the real-drive tests: boots the guest once (machine.py) and lets it
run its tests (stage2.sh, then test_doors.py, test_labels.py and test_wine.py in the guest),
then prints their report and every tray movement QEMU saw.

    run_guest.py [TEST ...]     (default: test_doors test_labels test_wine)

It needs build/linux/dorvo (and for test_wine build/win64/dorvo.exe), and root (the guest
sees the host's files as root does). What the guest boots from is cached
(prepare.py). The run's folder is $DORVO_E2E_OUT/guest or
/tmp/dorvo-e2e/guest: the console, the guest's logs, each case's trace and
screenshots, and the QMP event log. Exit status 0 only when every test
passed; a set-up that fails is a failure.
"""

import os
import shutil
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e_linux"))
import prepare  # noqa: E402
import wine_prefix  # noqa: E402
from desktop_session import make_disc  # noqa: E402
from machine import Machine  # noqa: E402

DISCS = {"my-music.iso": "MY MUSIC", "second-disc.iso": "SECOND DISC"}
GUEST_UID = 2000  # the guest's desktop user (stage2.sh)
# A hang guard only: the guest's own waits end each case long before.
LIMIT = 40 * 60


def out_dir():
    root = os.environ.get("DORVO_E2E_OUT", os.path.join(tempfile.gettempdir(), "dorvo-e2e"))
    path = os.path.join(root, "guest")
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    os.chmod(path, 0o755)
    return path


def show(path, title):
    print(f"----- {title} ({path})")
    try:
        with open(path, errors="replace") as f:
            print(f.read().rstrip())
    except FileNotFoundError:
        print("(none)")


def main(tests):
    began = time.monotonic()
    # The Windows program only for the Wine test.
    programs = ["build/linux/dorvo"] + (["build/win64/dorvo.exe"] if "test_wine" in tests else [])
    for program in programs:
        if not os.access(os.path.join(ROOT, program), os.R_OK):
            print(f"FAIL: no {program}: build the linux and win64 presets first")
            return 1
    kernel, initramfs = prepare.prepare()
    out = out_dir()
    discs = os.path.join(out, "discs")
    os.makedirs(discs)
    for name, label in DISCS.items():
        make_disc(os.path.join(discs, name), label)
    with open(os.path.join(out, "tests"), "w") as f:
        f.write(" ".join(tests) + "\n")
    # The Wine prefix is made on the host while the guest boots; the guest's
    # Wine test waits for its "ready" file.
    prefix = threading.Thread(target=wine_prefix.make, args=(out, GUEST_UID), daemon=True)
    if "test_wine" in tests:
        prefix.start()

    machine = Machine(kernel, initramfs, out, os.path.join(discs, "my-music.iso")).start()
    status = machine.wait(LIMIT)
    if prefix.is_alive():
        prefix.join(timeout=60)
    elapsed = time.monotonic() - began
    show(os.path.join(out, "console.log"), "the guest's console")
    show(os.path.join(out, "report.txt"), "the guest's tests")
    print("----- every tray movement QEMU reported (host's monitor)")
    for seq, device, is_open in machine.tray_events():
        print(f"  #{seq} {device} {'opened' if is_open else 'closed'}")
    try:
        with open(os.path.join(out, "status")) as f:
            result = int(f.read().strip() or 1)
    except (FileNotFoundError, ValueError):
        result = 1
    if status is None:
        print(f"the guest did not power off within {LIMIT} s: killed")
        result = result or 1
    print(f"guest run took {elapsed:.0f} s; its files are in {out}")
    return 0 if result == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["test_doors", "test_labels", "test_wine"]))
