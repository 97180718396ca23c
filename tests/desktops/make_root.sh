#!/usr/bin/env bash
# Makes the Debian 13 root the desktop-shell tests run in: GNOME Shell with
# the AppIndicator extension, KDE Plasma (KWin, plasmashell, kglobalaccel),
# Xfce's panel with xfwm4, LXQt's panel with openbox, MATE's panel with
# marco, Cinnamon with its StatusNotifierItem watcher, Sway with waybar,
# their portals, and what the harness drives them with. The root is kept in $DORVO_DESKTOP_CACHE (~/.cache/dorvo/desktops)
# and made again only when this list changes.
set -euo pipefail
cache=${DORVO_DESKTOP_CACHE:-$HOME/.cache/dorvo/desktops}
packages=(
  # the base of every session
  dbus dbus-user-session dbus-x11 procps python3 python3-dbus python3-gi gir1.2-glib-2.0
  libglib2.0-bin dconf-cli libgl1-mesa-dri xwayland libxcb-cursor0 x11-utils xdotool
  imagemagick xvfb
  # GNOME
  gnome-shell gnome-control-center xdg-desktop-portal xdg-desktop-portal-gnome
  gnome-shell-extension-appindicator
  # KDE Plasma
  kwin-wayland kded6 xdg-desktop-portal-kde kglobalacceld plasma-workspace plasma-desktop libei1
  python3-pywayland python3-cffi-backend plasma-wayland-protocols
  # Xfce
  xfce4-panel xfwm4 xfconf
  # LXQt
  lxqt-panel openbox lxqt-qtplugin lxqt-themes
  # MATE
  mate-panel marco mate-settings-daemon-common
  # Cinnamon
  cinnamon xapp-sn-watcher
  # Sway with waybar's tray
  sway waybar xdg-desktop-portal-wlr grim
  # what Dorvo's package needs
  qt6-qpa-plugins qt6-wayland
)
stamp=$(printf '%s\n' "${packages[@]}" | sha256sum | cut -c1-16)
root=$cache/root-$stamp
if [ -f "$root/.complete" ]; then echo "$root"; exit 0; fi
mkdir -p "$cache"
rm -rf "$root.tmp"
mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
mmdebstrap --variant=apt --mode=root --aptopt='APT::Install-Recommends "false"' \
  --include="$(IFS=,; echo "${packages[*]}")" \
  trixie "$root.tmp" "${mirror:-http://deb.debian.org/debian}" >&2
touch "$root.tmp/.complete"
mv "$root.tmp" "$root"
for old in "$cache"/root-*; do  # roots of older package lists
  [ "$old" = "$root" ] || rm -rf "$old"
done
echo "$root"
