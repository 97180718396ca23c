#!/usr/bin/python3
"""Right-click to menu: the Linux edition against a plain Qt tray program
whose menu is built once (bench/reference_menu, target dorvo_reference_menu),
on the real-drive guest of tests/guest: QEMU (TCG) with two ATAPI CD drives,
a disc in each (MY MUSIC in D:, SECOND DISC in E:), the guest kernel's sr
driver, udev and udisks2.

    sudo /usr/bin/python3 bench/run_menu_bench.py [--rounds N] [--clicks K] [--build]
        [--dorvo PATH] [--before PATH]  # the build to judge; an earlier one shown beside it
        [--trace]                       # the programs' traces kept in each case's folder
    /usr/bin/python3 bench/run_menu_bench.py --from-results DIR/results.json

The guest (bench/menu_latency_guest.py) measures, with udev and without it
(udevd stopped and /run/udev out of sight) and with normal and slow drives
(QEMU lets each drive answer one read a second), on a StatusNotifierItem panel
(from AboutToShow to the layout's arrival) and on trayer's XEmbed tray (from
the right-click to the menu's window being mapped), and prints the medians,
the ratio dorvo / reference and whether it is within 1.2x. The exit status is
1 when a ratio misses the target or the run fails. It needs root, as the
real-drive tests do; the run's files (each session's logs, results.json, the
guest's console) are in $DORVO_E2E_OUT/menu-bench or /tmp/dorvo-e2e/menu-bench.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "guest"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e_linux"))
import prepare  # noqa: E402
from desktop_session import make_disc  # noqa: E402
from machine import Machine  # noqa: E402

DISCS = {"my-music.iso": "MY MUSIC", "second-disc.iso": "SECOND DISC"}
LIMIT = 3 * 60 * 60  # a hang guard only


def out_dir():
    root = os.environ.get("DORVO_E2E_OUT", os.path.join(tempfile.gettempdir(), "dorvo-e2e"))
    path = os.path.join(root, "menu-bench")
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    os.chmod(path, 0o755)
    return path


def build():
    for step in (["cmake", "--preset", "linux"], ["cmake", "--build", "--preset", "linux"]):
        subprocess.run(["flock", "/tmp/dorvo-build.lock", *step], cwd=ROOT, check=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--clicks", type=int, default=3, help="requests per session")
    p.add_argument("--build", action="store_true", help="build the linux preset first")
    p.add_argument("--dorvo", default=os.path.join(ROOT, "build", "linux", "dorvo"))
    p.add_argument("--reference",
                   default=os.path.join(ROOT, "build", "linux", "bench", "dorvo_reference_menu"))
    p.add_argument("--before", help="an earlier build, measured in the same sessions and shown")
    p.add_argument("--from-results", metavar="JSON", help="print an earlier run's table")
    p.add_argument("--trace", action="store_true",
                   help="keep the program's trace of each case, in the case's folder (its writing"
                        " slows the program down)")
    args = p.parse_args()
    guest_script = os.path.join(HERE, "menu_latency_guest.py")
    if args.from_results:
        return subprocess.run(["/usr/bin/python3", guest_script, "--dorvo", "-", "--reference",
                               "-", "--from-results", os.path.abspath(args.from_results)],
                              check=False, env=dict(os.environ, DORVO_GUEST_OUT="/tmp")).returncode
    if os.geteuid() != 0:
        sys.exit("the guest needs root: run with sudo")
    if args.build:
        build()
    dorvo, reference = os.path.abspath(args.dorvo), os.path.abspath(args.reference)
    before = os.path.abspath(args.before) if args.before else None
    for path in (dorvo, reference) + ((before,) if before else ()):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: build with `cmake --preset linux && cmake --build"
                     " --preset linux`, or pass --build")
    began = time.monotonic()
    kernel, initramfs = prepare.prepare()
    out = out_dir()
    discs = os.path.join(out, "discs")
    os.makedirs(discs)
    for name, label in DISCS.items():
        make_disc(os.path.join(discs, name), label)
    with open(os.path.join(out, "program"), "w") as f:
        f.write(f"{guest_script} --dorvo {dorvo} --reference {reference}"
                f"{f' --before {before}' if before else ''}"
                f" --rounds {args.rounds} --clicks {args.clicks}"
                f"{' --trace' if args.trace else ''}\n")
    machine = Machine(kernel, initramfs, out, os.path.join(discs, "my-music.iso"),
                      second_disc=os.path.join(discs, "second-disc.iso")).start()
    status = machine.wait(LIMIT)
    try:
        with open(os.path.join(out, "report.txt"), errors="replace") as f:
            print(f.read().rstrip())
    except FileNotFoundError:
        print(f"no report: see {out}/console.log")
    try:
        with open(os.path.join(out, "status")) as f:
            result = int(f.read().strip() or 1)
    except (FileNotFoundError, ValueError):
        result = 1
    if status is None:
        print(f"the guest did not power off within {LIMIT} s: killed")
        result = result or 1
    with open("/proc/loadavg") as f:
        load = f.read().split()[:3]
    print(f"\nguest run took {time.monotonic() - began:.0f} s, host load average at the end"
          f" {' '.join(load)}; its files are in {out}")
    return 0 if result == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
