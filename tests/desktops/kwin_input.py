"""Types keys and moves and clicks the pointer in a KWin session through the
Wayland protocol org_kde_kwin_fake_input, the way KWin's own input helpers
do. Runs inside the desktop's root, as the desktop's user; KWin offers the
protocol to every client when it runs with KWIN_WAYLAND_NO_PERMISSION_CHECKS.

    kwin_input.py BINDINGS_DIR

BINDINGS_DIR holds the Python bindings pywayland-scanner made from
plasma-wayland-protocols' fake-input.xml. The commands on standard input
are wayland_client.py's.
"""

import sys

from wayland_client import Compositor


def main():
    sys.path.insert(0, sys.argv[1])
    from fake_input import OrgKdeKwinFakeInput

    compositor = Compositor()
    if compositor.missing(OrgKdeKwinFakeInput):
        print("error: the compositor offers no org_kde_kwin_fake_input", flush=True)
        return 1
    fake = compositor.bind(OrgKdeKwinFakeInput, 4)
    fake.authenticate("Dorvo desktop tests", "types the keys and clicks of the tests")
    return compositor.serve(fake.keyboard_key, fake.pointer_motion_absolute, fake.button,
                            sys.stdin)


if __name__ == "__main__":
    sys.exit(main())
