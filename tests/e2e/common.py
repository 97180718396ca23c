"""Where the end-to-end tests find the program, the Wine that runs it and
their Wine prefix. DORVO_E2E_ARCH chooses the build under test, and
everything that differs between the two builds is decided here:

- win64 (the default): build/win64/dorvo.exe under the machine's 64-bit Wine.
- win32: the 32-bit release build/win32-release/dorvo.exe under Debian's
  32-bit Wine, which runs in qemu's i386 user-mode emulation from the
  private root that scripts/setup-wine32.sh makes (DORVO_WINE32_ROOT, or
  that script's default place). The wineserver is the machine's native one,
  which serves 32-bit clients as well.
"""

import os
import shutil
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ARCH = os.environ.get("DORVO_E2E_ARCH", "win64")
WINESERVER = "/usr/lib/wine/wineserver64"
BINFMT_ENTRY = "/proc/sys/fs/binfmt_misc/dorvo-qemu-i386"

if ARCH == "win64":
    WINE = "/usr/lib/wine/wine64"
    WINE_ENV = {}
    MINGW_CC = "x86_64-w64-mingw32-gcc"
    BUILD, DEFAULT_PREFIX = "win64", "prefix"
elif ARCH == "win32":
    WINE32_ROOT = os.environ.get("DORVO_WINE32_ROOT") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "dorvo", "wine32",
        "root")
    WINE = os.path.join(WINE32_ROOT, "usr", "lib", "wine", "wine")
    WINE_ENV = {"WINEARCH": "win32", "WINELOADER": WINE, "WINESERVER": WINESERVER,
                "QEMU_LD_PREFIX": WINE32_ROOT}
    MINGW_CC = "i686-w64-mingw32-gcc"
    BUILD, DEFAULT_PREFIX = "win32-release", "prefix-win32"
else:
    raise ValueError(f"DORVO_E2E_ARCH is {ARCH!r}: it must be win32 or win64")

EXE = os.environ.get("DORVO_EXE", os.path.join(ROOT, "build", BUILD, "dorvo.exe"))
PREFIX = os.environ.get("DORVO_PREFIX", os.path.join(ROOT, "build", "e2e", DEFAULT_PREFIX))


def wine_problem():
    """Why this configuration's Wine cannot run here, or None when it can."""
    if not os.access(WINE, os.X_OK):
        return f"no Wine loader at {WINE}" + (
            " (scripts/setup-wine32.sh makes it)" if ARCH == "win32" else "")
    if ARCH == "win32":
        try:
            with open(BINFMT_ENTRY) as f:
                state = f.read()
        except OSError:
            return (f"{BINFMT_ENTRY} is not registered, so i386 programs cannot start"
                    " (scripts/setup-wine32.sh registers it)")
        if not state.startswith("enabled"):
            return f"{BINFMT_ENTRY} is disabled"
    return None


def build_helper(name, out):
    """Builds tests/e2e/helpers/NAME.c for the configured architecture into
    the folder out and returns the program's path."""
    compiler = shutil.which(MINGW_CC)
    if compiler is None:
        raise AssertionError(f"{MINGW_CC} is needed to build the helper {name}")
    program = os.path.join(out, name + ".exe")
    subprocess.run([compiler, "-municode", "-O1", "-Wall", "-Wextra", "-Werror", "-o", program,
                    os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers",
                                 name + ".c")], check=True)
    return program

