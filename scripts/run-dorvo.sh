#!/usr/bin/env bash
# Runs Dorvo. With no option: the Linux desktop edition on your own desktop
# and drives (scripts/run-dorvo-linux.sh says more).
#
# --wine: builds the 64-bit Windows Dorvo and runs it under Wine, in a Wine
# desktop window on your display (or on a private Xvfb display when there is
# none). The CD-ROM drives are the ones Wine maps from this machine; when it
# maps none, a demo drive D: is made from a folder whose disc is labelled
# "DEMO DISC".
# With --release it runs the 32-bit release instead (see below).
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  --wine | --release) ;;
  *) exec bash scripts/run-dorvo-linux.sh ;;
esac
bash scripts/install-deps.sh
preset=win64 wine=/usr/lib/wine/wine64 prefix=wineprefix
# --release: the 32-bit release, the program users get, under Debian's 32-bit
# Wine in qemu's i386 emulation, which scripts/setup-wine32.sh sets up.
if [ "${1:-}" = "--release" ]; then
  root=$(bash scripts/setup-wine32.sh | tail -n 1)
  export WINEARCH=win32 WINELOADER=$root/usr/lib/wine/wine QEMU_LD_PREFIX=$root
  export WINESERVER=/usr/lib/wine/wineserver64
  preset=win32-release wine=$WINELOADER prefix=wineprefix-win32
fi
cmake --preset $preset >/dev/null
cmake --build --preset $preset

state=${XDG_DATA_HOME:-$HOME/.local/share}/dorvo
export WINEPREFIX=${WINEPREFIX:-$state/$prefix}
export WINEDEBUG=${WINEDEBUG:--all}
mkdir -p "$state"

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  . scripts/lib/xvfb.sh
  start_xvfb
  trap 'kill $XVFB_PID 2>/dev/null' EXIT
  echo "No display: running on private Xvfb $DISPLAY."
  echo "Look at it with:  DISPLAY=$DISPLAY import -window root dorvo.png"
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wineserver64 -w
fi
if ! grep -qi '"[a-z]:"="cdrom"' "$WINEPREFIX/system.reg" 2>/dev/null; then
  disc="$state/demo-disc"
  mkdir -p "$disc"
  echo "DEMO DISC" >"$disc/.windows-label"
  ln -sfn "$disc" "$WINEPREFIX/dosdevices/d:"
  "$wine" reg add 'HKLM\Software\Wine\Drives' /v d: /d cdrom /f >/dev/null 2>&1
  /usr/lib/wine/wineserver64 -k || true
  echo "Wine maps no CD-ROM drive here: made demo drive D: from $disc."
fi

echo "Dorvo runs in the 'Dorvo' Wine desktop: right-click the eject icon at its bottom right."
"$wine" explorer /desktop=Dorvo,1000x700 "$PWD/build/$preset/dorvo.exe"
/usr/lib/wine/wineserver64 -w
