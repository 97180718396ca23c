"""What the input clients that run in the root (sway_input.py,
kwin_input.py) share: the compositor's globals, and the loop that reads
commands, one a line on standard input, and answers each with "ok" once the
compositor has taken it (a round trip):

    key CODE 1|0          an evdev key code, pressed (1) or released (0)
    move X Y              the pointer to X, Y of the screen
    button CODE 1|0       an evdev button code (0x110 left, 0x111 right)
"""

from pywayland.client import Display


class Compositor:
    """A connection to the compositor, with the globals it offers."""

    def __init__(self):
        self.display = Display()
        self.display.connect()
        self.offered = {}  # interface name: (global name, version)

        def on_global(registry, name, interface, version):
            self.offered[interface] = (name, version)

        self.registry = self.display.get_registry()
        self.registry.dispatcher["global"] = on_global
        self.display.roundtrip()

    def missing(self, *interfaces):
        """The names of those of interfaces the compositor does not offer."""
        return [i.name for i in interfaces if i.name not in self.offered]

    def bind(self, interface, most):
        name, version = self.offered[interface.name]
        return self.registry.bind(name, interface, min(version, most))

    def serve(self, key, move, button, lines):
        """Runs the commands of lines with key(code, state), move(x, y) and
        button(code, state); says "ready" first."""
        self.display.roundtrip()
        print("ready", flush=True)
        for line in lines:
            words = line.split()
            if not words:
                continue
            if words[0] == "key":
                key(int(words[1], 0), int(words[2]))
            elif words[0] == "move":
                move(float(words[1]), float(words[2]))
            elif words[0] == "button":
                button(int(words[1], 0), int(words[2]))
            else:
                print(f"error: unknown command {line.strip()!r}", flush=True)
                continue
            self.display.roundtrip()
            print("ok", flush=True)
        self.display.disconnect()
        return 0
