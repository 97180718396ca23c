#!/usr/bin/env bash
# Installs what building, running and testing Dorvo needs on Debian 12.
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev clang libclang-rt-14-dev python3
          g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686
          wine wine64 xvfb xdotool x11-utils imagemagick
          qt6-base-dev trayer xorriso dpkg-dev file
          pkg-config libblkid-dev libudev-dev libxcb1-dev libxcb-xinput-dev libxcb-keysyms1-dev
          libxcb-xtest0-dev
          dbus python3-dbus python3-gi python3-xlib
          lintian appstream man-db weston qt6-wayland qt6-xdgdesktopportal-platformtheme
          qemu-system-x86 udisks2 eject polkitd
          mmdebstrap tesseract-ocr)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
