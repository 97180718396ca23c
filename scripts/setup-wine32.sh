#!/usr/bin/env bash
# Makes the 32-bit Wine that runs the 32-bit dorvo.exe on an x86_64 machine
# that cannot execute i386 code itself: Debian's i386 Wine, of exactly the
# version of the installed wine64, unpacked into a private root and run by
# qemu's user-mode i386 emulator (qemu-user from bookworm-backports: older
# qemu ignores MAP_FIXED_NOREPLACE, and Wine is then too slow to use).
#
# Nothing is installed machine-wide. Packages are fetched with a private apt
# configuration (own sources, lists, status and cache) from the mirror that
# /etc/apt/sources.list.d/debian.sources names, and unpacked with dpkg-deb
# into a cache directory outside the checkout, kept between runs:
#   ${DORVO_WINE32_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dorvo/wine32}
# The one machine-wide change is a binfmt_misc entry that hands i386 ELF
# programs to the emulator (so the processes Wine starts are emulated too);
# it lasts until reboot or `setup-wine32.sh --undo`.
#
# Usage: setup-wine32.sh           set up (idempotent), then check it runs
#        setup-wine32.sh --undo    remove the binfmt_misc entry
# On success the last line printed is the private root, for QEMU_LD_PREFIX.
set -euo pipefail

cache=${DORVO_WINE32_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dorvo/wine32}
binfmt=/proc/sys/fs/binfmt_misc
entry=dorvo-qemu-i386
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"

say() { echo "setup-wine32: $*" >&2; }
fail() { say "FAILED: $*"; exit 1; }

if [ "${1:-}" = "--undo" ]; then
  if [ -e "$binfmt/$entry" ]; then
    echo -1 | $sudo tee "$binfmt/$entry" >/dev/null
    say "removed the machine-wide binfmt_misc entry $entry"
  else
    say "no binfmt_misc entry $entry is registered"
  fi
  exit 0
fi
[ $# -eq 0 ] || fail "unknown argument $1 (usage: setup-wine32.sh [--undo])"

wine_version=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null) ||
  fail "wine64 is not installed (scripts/install-deps.sh installs it)"
[ -x /usr/lib/wine/wineserver64 ] || fail "/usr/lib/wine/wineserver64 is missing"
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || fail "cannot tell the Debian release from /etc/os-release"

root=$cache/root
qemu=$cache/qemu/usr/bin/qemu-i386
stamp=$cache/ready
key="wine $wine_version, i386, layout 1"

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

# --- the packages ---------------------------------------------------------------
# apt with everything of its own under $cache/apt/ARCH, reading the machine's
# apt.conf.d (proxies and the like) but none of its sources or state.
apt_private() {  # arch, apt-get or apt-cache, arguments...
  local arch=$1 dir=$cache/apt/$1 tool=$2
  shift 2
  "$tool" -q -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts="$dir/parts" \
    -o Dir::Etc::Preferences="$dir/preferences" -o Dir::Etc::PreferencesParts="$dir/parts" \
    -o Dir::State="$dir/state" -o Dir::State::status="$dir/status" -o Dir::Cache="$dir/cache" \
    -o APT::Architecture="$arch" -o APT::Architectures::="$arch" \
    -o APT::Install-Recommends=false -o APT::Sandbox::User=root "$@"
}

# Either the machine's Debian sources, as apt's deb822 file names them, or
# only the backports suite on the mirror that serves the release itself.
write_sources() {  # arch, release or backports
  local dir=$cache/apt/$1
  mkdir -p "$dir/parts" "$dir/state/lists/partial" "$dir/cache/archives/partial"
  : >"$dir/status"
  : >"$dir/sources.list"
  rm -f "$dir/parts/"*.sources
  if [ "$2" = release ]; then
    cp /etc/apt/sources.list.d/debian.sources "$dir/parts/debian.sources"
  else
    awk -v suite="$codename" -v out="$dir/parts/backports.sources" '
      BEGIN { RS = ""; FS = "\n" }
      {
        uri = ""; keys = ""; ours = 0
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); uri = u[2] }
          if ($i ~ /^Signed-By:[ \t]*\//) keys = $i
          if ($i ~ /^Suites:/ && (" " $i " ") ~ (" " suite " ")) ours = 1
        }
        if (ours && uri != "" && !done) {
          print "Types: deb\nURIs: " uri "\nSuites: " suite "-backports\nComponents: main" > out
          if (keys != "") print keys > out
          done = 1
        }
      }
      END { if (!done) exit 1 }' /etc/apt/sources.list.d/debian.sources ||
      fail "no stanza of /etc/apt/sources.list.d/debian.sources serves $codename"
  fi
}

fetch() {  # arch, package=version or package/suite...
  local arch=$1
  shift
  mkdir -p "$cache/debs"
  (cd "$cache/debs" && apt_private "$arch" apt-get download "$@" >/dev/null) ||
    fail "apt-get download $* ($arch) failed"
}

unpack() {  # deb, directory
  dpkg-deb -x "$1" "$2" || fail "cannot unpack $1"
}

if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$key" ] || [ ! -x "$qemu" ] ||
  [ ! -x "$root/usr/lib/wine/wine" ]; then
  say "setting up 32-bit Wine $wine_version under qemu-i386 in $cache"
  rm -rf "$root" "$cache/qemu" "$stamp"

  # qemu-user (static binaries) from backports: only qemu-i386 is kept.
  write_sources amd64 backports
  apt_private amd64 apt-get update >/dev/null || fail "apt-get update (backports, amd64) failed"
  qemu_version=$(apt_private amd64 apt-cache policy qemu-user |
    awk '/Candidate:/ {print $2}')
  [ -n "$qemu_version" ] && [ "$qemu_version" != "(none)" ] ||
    fail "qemu-user is not available from $codename-backports"
  dpkg --compare-versions "$qemu_version" ge 1:8.1 ||
    fail "qemu-user $qemu_version is older than 8.1, which Wine needs (MAP_FIXED_NOREPLACE)"
  deb=$cache/debs/qemu-user_${qemu_version/:/%3a}_amd64.deb
  [ -f "$deb" ] || fetch amd64 "qemu-user=$qemu_version"
  mkdir -p "$cache/qemu"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$cache/qemu" ./usr/bin/qemu-i386 ||
    fail "qemu-i386 is not in $deb"

  # wine32 and libwine for i386 with everything they depend on, resolved as
  # for an empty i386 system. The X extension libraries Wine loads when it
  # finds them are added, as the host's Wine has them too.
  write_sources i386 release
  apt_private i386 apt-get update >/dev/null || fail "apt-get update (i386) failed"
  wanted=("wine32=$wine_version" "libwine=$wine_version" libxrender1 libxrandr2 libxi6
          libxcursor1 libxcomposite1 libxinerama1 libxfixes3 libxext6)
  plan=$(apt_private i386 apt-get -s install "${wanted[@]}" 2>&1) ||
    fail "the i386 packages cannot be resolved (is wine $wine_version still in the archive?):
$plan"
  # "Inst NAME (VERSION RELEASES [ARCH])": each kept as NAME_VERSION_ARCH.deb,
  # the name apt-get download gives it (an epoch's colon written %3a).
  mapfile -t packages < <(sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*\[\([a-z0-9]*\)\]).*/\1 \2 \3/p' <<<"$plan")
  ((${#packages[@]})) && ((${#packages[@]} == $(grep -c '^Inst ' <<<"$plan"))) ||
    fail "cannot read apt's plan:
$plan"
  missing=()
  for p in "${packages[@]}"; do
    read -r name version arch <<<"$p"
    [ -f "$cache/debs/${name}_${version/:/%3a}_$arch.deb" ] || missing+=("$name=$version")
  done
  ((${#missing[@]} == 0)) || fetch i386 "${missing[@]}"
  say "unpacking ${#packages[@]} i386 packages"
  mkdir -p "$root"
  for p in "${packages[@]}"; do
    read -r name version arch <<<"$p"
    unpack "$cache/debs/${name}_${version/:/%3a}_$arch.deb" "$root"
  done

  # What the packages' scripts would have done. libwine makes Wine's own
  # zlib1.dll from libz-mingw-w64's: the same file with the 32 bytes after
  # the DOS header's first 64 replaced by the mark of a Wine builtin DLL.
  zlib=$root/usr/i686-w64-mingw32/lib/zlib1.dll
  out=$root/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll
  [ -f "$zlib" ] || fail "libz-mingw-w64's zlib1.dll is missing"
  { head -c 64 "$zlib"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$zlib"; } >"$out"
  # The root's own loader cache: qemu falls back to host paths for files the
  # root lacks, and without it the guest's loader could pick up host libraries.
  mkdir -p "$root/etc"
  echo "include /etc/ld.so.conf.d/*.conf" >"$root/etc/ld.so.conf"
  $sudo ldconfig -r "$root" || fail "ldconfig -r $root failed"
  echo "$key" >"$stamp"
fi

# --- the emulator for i386 programs, machine-wide ----------------------------------
# Flags: F opens the emulator now (so it works in any mount namespace), P
# passes the program's own argv[0], O hands over the program as an open file.
[ -d "$binfmt" ] || fail "the kernel has no binfmt_misc"
if [ ! -e "$binfmt/register" ]; then
  $sudo mount -t binfmt_misc binfmt_misc "$binfmt" || fail "cannot mount binfmt_misc on $binfmt"
fi
if [ -e "$binfmt/$entry" ] && ! grep -qx "interpreter $qemu" "$binfmt/$entry"; then
  echo -1 | $sudo tee "$binfmt/$entry" >/dev/null
fi
if [ ! -e "$binfmt/$entry" ]; then
  say "REGISTERING MACHINE-WIDE: binfmt_misc entry '$entry' runs every i386 ELF program"
  say "on this machine with $qemu until reboot; remove it with: $0 --undo"
  # The ELF header of an i386 executable or shared object: class 32-bit,
  # little-endian, version 1, type 2 or 3 (the mask lets both through),
  # machine 3 (i386).
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":$entry:M::$magic:$mask:$qemu:FPO" | $sudo tee "$binfmt/register" >/dev/null ||
    fail "cannot register $entry with binfmt_misc"
fi
grep -qx enabled "$binfmt/$entry" || fail "binfmt_misc entry $entry is disabled"

# --- the check: the i386 Wine loader starts under emulation ----------------------------
version=$(QEMU_LD_PREFIX=$root "$root/usr/lib/wine/wine" --version 2>&1) ||
  fail "the i386 Wine loader does not start under emulation: $version"
say "ready: $version under $("$qemu" --version | head -n 1)"
echo "$root"
