"""Types keys and moves and clicks the pointer in a wlroots session (Sway)
through the Wayland protocols zwp_virtual_keyboard_v1 and
zwlr_virtual_pointer_v1. Runs inside the desktop's root, as the desktop's
user. The keyboard and the pointer are made once and kept for the whole
run: a device that comes and goes with each event loses its events.

    sway_input.py BINDINGS_DIR WIDTH HEIGHT

BINDINGS_DIR holds the Python bindings pywayland-scanner made from
wlr_input/*.xml. The keyboard takes the seat's own keymap (the one the
compositor hands its keyboard clients). The commands on standard input are
wayland_client.py's.
"""

import os
import sys
import time

from pywayland.protocol.wayland import WlSeat
from wayland_client import Compositor


def now_ms():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


def main():
    sys.path.insert(0, sys.argv[1])
    width, height = int(sys.argv[2]), int(sys.argv[3])
    from virtual_keyboard_unstable_v1 import ZwpVirtualKeyboardManagerV1
    from wlr_virtual_pointer_unstable_v1 import ZwlrVirtualPointerManagerV1

    compositor = Compositor()
    for needed in compositor.missing(WlSeat, ZwpVirtualKeyboardManagerV1,
                                     ZwlrVirtualPointerManagerV1):
        print(f"error: the compositor offers no {needed}", flush=True)
        return 1

    seat = compositor.bind(WlSeat, 5)
    keymap = {}

    def on_keymap(keyboard, fmt, fd, size):
        keymap.update(format=fmt, fd=fd, size=size)

    def on_capabilities(seat_, capabilities):
        if capabilities & 2 and "keyboard" not in keymap:  # WL_SEAT_CAPABILITY_KEYBOARD
            keymap["keyboard"] = seat.get_keyboard()
            keymap["keyboard"].dispatcher["keymap"] = on_keymap

    seat.dispatcher["capabilities"] = on_capabilities
    compositor.display.roundtrip()
    compositor.display.roundtrip()
    keyboard = compositor.bind(ZwpVirtualKeyboardManagerV1, 1).create_virtual_keyboard(seat)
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
    pointer = compositor.bind(ZwlrVirtualPointerManagerV1, 1).create_virtual_pointer(seat)

    def key(code, state):
        keyboard.key(now_ms(), code, state)

    def move(x, y):
        pointer.motion_absolute(now_ms(), int(x), int(y), width, height)
        pointer.frame()

    def button(code, state):
        pointer.button(now_ms(), code, state)
        pointer.frame()

    return compositor.serve(key, move, button, sys.stdin)


if __name__ == "__main__":
    sys.exit(main())
