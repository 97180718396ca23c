"""Types keys and moves and clicks the pointer in a wlroots session (Sway)
through the Wayland protocols zwp_virtual_keyboard_v1 and
zwlr_virtual_pointer_v1. Runs inside the desktop's root, as the desktop's
user. The keyboard and the pointer are made once and kept for the whole
run: a device that comes and goes with each event loses its events.

    sway_input.py BINDINGS_DIR WIDTH HEIGHT

BINDINGS_DIR holds the Python bindings pywayland-scanner made from
wlr_input/*.xml. The keyboard takes the seat's own keymap (the one the
compositor hands its keyboard clients). Commands, one a line on standard
input, each answered with "ok" once the compositor has taken it (a round
trip):

    key CODE 1|0          an evdev key code, pressed (1) or released (0)
    move X Y              the pointer to X, Y of the screen
    button CODE 1|0       an evdev button code (0x110 left, 0x111 right)
"""

import os
import sys
import time

from pywayland.client import Display
from pywayland.protocol.wayland import WlSeat


def now_ms():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


def main():
    sys.path.insert(0, sys.argv[1])
    width, height = int(sys.argv[2]), int(sys.argv[3])
    from virtual_keyboard_unstable_v1 import ZwpVirtualKeyboardManagerV1
    from wlr_virtual_pointer_unstable_v1 import ZwlrVirtualPointerManagerV1

    display = Display()
    display.connect()
    offered = {}

    def on_global(registry, name, interface, version):
        offered[interface] = (name, version)

    registry = display.get_registry()
    registry.dispatcher["global"] = on_global
    display.roundtrip()
    for needed in (WlSeat, ZwpVirtualKeyboardManagerV1, ZwlrVirtualPointerManagerV1):
        if needed.name not in offered:
            print(f"error: the compositor offers no {needed.name}", flush=True)
            return 1

    def bind(interface, most):
        name, version = offered[interface.name]
        return registry.bind(name, interface, min(version, most))

    seat = bind(WlSeat, 5)
    keymap = {}

    def on_keymap(keyboard, fmt, fd, size):
        keymap.update(format=fmt, fd=fd, size=size)

    def on_capabilities(seat_, capabilities):
        if capabilities & 2 and "keyboard" not in keymap:  # WL_SEAT_CAPABILITY_KEYBOARD
            keymap["keyboard"] = seat.get_keyboard()
            keymap["keyboard"].dispatcher["keymap"] = on_keymap

    seat.dispatcher["capabilities"] = on_capabilities
    display.roundtrip()
    display.roundtrip()
    keyboard = bind(ZwpVirtualKeyboardManagerV1, 1).create_virtual_keyboard(seat)
    if "fd" in keymap:
        keyboard.keymap(keymap["format"], keymap["fd"], keymap["size"])
    else:
        # No keyboard yet on the seat: the default keymap of xkbcommon's rules.
        text = b"xkb_keymap { xkb_keycodes { include \"evdev+aliases(qwerty)\" };" \
               b" xkb_types { include \"complete\" }; xkb_compatibility { include \"complete\" };" \
               b" xkb_symbols { include \"pc+us+inet(evdev)\" }; };\0"
        fd = os.memfd_create("keymap")
        os.write(fd, text)
        keyboard.keymap(1, fd, len(text))  # WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1
    pointer = bind(ZwlrVirtualPointerManagerV1, 1).create_virtual_pointer(seat)
    display.roundtrip()
    print("ready", flush=True)

    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "key":
            keyboard.key(now_ms(), int(words[1], 0), int(words[2]))
        elif words[0] == "move":
            pointer.motion_absolute(now_ms(), int(words[1]), int(words[2]), width, height)
            pointer.frame()
        elif words[0] == "button":
            pointer.button(now_ms(), int(words[1], 0), int(words[2]))
            pointer.frame()
        else:
            print(f"error: unknown command {line.strip()!r}", flush=True)
            continue
        display.roundtrip()
        print("ok", flush=True)
    display.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main())
