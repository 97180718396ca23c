"""Types keys and moves and clicks the pointer in a KWin session through the
Wayland protocol org_kde_kwin_fake_input, the way KWin's own input helpers
do. Runs inside the desktop's root, as the desktop's user; KWin offers the
protocol to every client when it runs with KWIN_WAYLAND_NO_PERMISSION_CHECKS.

    kwin_input.py BINDINGS_DIR

BINDINGS_DIR holds the Python bindings pywayland-scanner made from
plasma-wayland-protocols' fake-input.xml. Commands, one a line on standard
input, each answered with "ok" once KWin has taken it (a round trip):

    key CODE 1|0          an evdev key code, pressed (1) or released (0)
    move X Y              the pointer to X, Y of the screen
    button CODE 1|0       an evdev button code (0x110 left, 0x111 right)
"""

import sys

from pywayland.client import Display


def main():
    sys.path.insert(0, sys.argv[1])
    from fake_input import OrgKdeKwinFakeInput

    display = Display()
    display.connect()
    offered = {}

    def on_global(registry, name, interface, version):
        offered[interface] = (name, version)

    registry = display.get_registry()
    registry.dispatcher["global"] = on_global
    display.roundtrip()
    if OrgKdeKwinFakeInput.name not in offered:
        print("error: the compositor offers no org_kde_kwin_fake_input", flush=True)
        return 1
    name, version = offered[OrgKdeKwinFakeInput.name]
    fake = registry.bind(name, OrgKdeKwinFakeInput, min(version, 4))
    fake.authenticate("Dorvo desktop tests", "types the keys and clicks of the tests")
    display.roundtrip()
    print("ready", flush=True)

    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "key":
            fake.keyboard_key(int(words[1], 0), int(words[2]))
        elif words[0] == "move":
            fake.pointer_motion_absolute(float(words[1]), float(words[2]))
        elif words[0] == "button":
            fake.button(int(words[1], 0), int(words[2]))
        else:
            print(f"error: unknown command {line.strip()!r}", flush=True)
            continue
        display.roundtrip()
        print("ok", flush=True)
    display.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main())
