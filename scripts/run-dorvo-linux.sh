#!/usr/bin/env bash
# Builds the Linux desktop edition and runs it on your desktop, with your own
# optical drives (/dev/sr0 as D:, /dev/sr1 as E:, ...). Where there is no
# display it runs on a private Xvfb with trayer as its notification area.
# Where there is no optical drive (and DORVO_DRIVES is not set) it makes a
# demo drive D: from a small disc image labelled "MY MUSIC" and an empty
# drive E:. "Exit" in the tray icon's menu ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux

state=${XDG_DATA_HOME:-$HOME/.local/share}/dorvo
mkdir -p "$state"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  . scripts/lib/xvfb.sh
  start_xvfb
  pids+=("$XVFB_PID")
  # The private display has its own tray: an XEmbed panel at the top right.
  # A session bus from elsewhere would put the icon in that session's tray.
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
  trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
    --SetPartialStrut false --transparent false --tint 0x808080 >/dev/null 2>&1 &
  pids+=($!)
  echo "No display: running on private Xvfb $DISPLAY with trayer's panel at the top right."
  echo "Look at it:      DISPLAY=$DISPLAY import -window root dorvo.png"
  echo "Open the menu:   DISPLAY=$DISPLAY xdotool mousemove 1012 16 click 3"
  echo "Press F12:       DISPLAY=$DISPLAY xdotool keydown F12 sleep 0.1 keyup F12"
fi

if [ -z "${DORVO_DRIVES+set}" ] && ! compgen -G "/sys/class/block/sr*" >/dev/null; then
  image="$state/my-music.iso"
  if [ ! -f "$image" ]; then
    disc=$(mktemp -d)
    echo "Dorvo demo disc" >"$disc/README.txt"
    xorriso -as mkisofs -quiet -V "MY MUSIC" -J -o "$image" "$disc" 2>/dev/null ||
      { echo "xorriso could not make $image" >&2; exit 1; }
    rm -rf "$disc"
  fi
  # An image file stands for a drive with that disc in it; a path with no
  # file behind it for an empty drive. Doors of images do not move.
  export DORVO_DRIVES="D=$image;E=$state/no-disc"
  echo "No optical drive here: D: is the demo disc $image, E: an empty drive."
fi

echo "Dorvo runs: right-click its tray icon for the drive menu; F12 to F8 open doors."
build/linux/dorvo
