#!/bin/sh
# Runs as root in the guest's chroot (started by init.sh): makes the users,
# starts what a desktop runs around its drives (a system bus, udev with its
# cdrom_id lock, udisks2, and polkitd on demand), then runs the guest's tests,
# or the program (with its arguments) that OUT/program names.
#   stage2.sh OUT: OUT is the read-write folder shared with the host; the
#   tests' report goes to OUT/report.txt and their exit status to OUT/status.
set -u
out=$1
here=$(cd "$(dirname "$0")" && pwd)
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8
# systemd's tools ignore requests in a chroot unless told not to.
export SYSTEMD_IGNORE_CHROOT=1
began=$(cut -d' ' -f1 /proc/uptime)

say() { echo "guest $(cut -d' ' -f1 /proc/uptime)s: $*"; }
fail() { say "SET-UP FAILED: $*"; echo 98 >"$out/status"; exit 98; }
# wait_until SECONDS WHAT COMMAND...: runs COMMAND every half second until it
# succeeds; a set-up step that never succeeds fails the run.
wait_until() {
  limit=$1 what=$2; shift 2
  tries=$((limit * 2))
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "$what after $limit s"
    sleep 0.5
  done
}

# The desktop's user, in the cdrom group, and a second one for a program of
# another user that holds a drive.
useradd -u 2000 -U -m -G cdrom -s /bin/sh desk || fail "useradd desk"
useradd -u 2001 -U -m -G cdrom -s /bin/sh burner || fail "useradd burner"
# The project may sit in a folder only root may enter (a clone made in a
# mktemp -d folder): let the desktop's users through to it. Only the
# guest's overlay changes.
folder=$(cd "$here/../.." && pwd)
while [ "$folder" != / ]; do
  chmod o+x "$folder" || fail "opening $folder to the desktop's users"
  folder=$(dirname "$folder")
done
mkdir -p /etc/polkit-1/rules.d
/usr/bin/python3 "$here/polkit_rule.py" desk /usr/share/polkit-1/actions/org.freedesktop.UDisks2.policy \
  /etc/polkit-1/rules.d/50-dorvo-guest.rules || fail "the polkit rule"

say "system bus"
mkdir -p /run/dbus
dbus-daemon --system --nofork --nopidfile --print-address=1 >/run/dbus/address 2>"$out/dbus.log" &
wait_until 60 "the system bus's address" test -s /run/dbus/address

say "udev"
/lib/systemd/systemd-udevd >"$out/udevd.log" 2>&1 &
wait_until 120 "udev's control socket" test -e /run/udev/control
udevadm trigger --type=subsystems --action=add
udevadm trigger --type=devices --action=add
udevadm settle --timeout=300 || fail "udevadm settle"

say "udisks2"
/usr/libexec/udisks2/udisksd >"$out/udisksd.log" 2>&1 &
has_owner() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.UDisks2 | grep -q "boolean true"
}
wait_until 180 "udisksd on the system bus" has_owner
disc_known() { udisksctl info -b /dev/sr0 | grep -q "IdLabel: *MY MUSIC"; }
wait_until 180 "udisks2 to read the disc in /dev/sr0" disc_known
say "set up in $(awk -v b="$began" '{printf "%d", $1 - b}' /proc/uptime) s"

export DORVO_GUEST_OUT="$out"
cd "$here" || fail "no $here"
if [ -s "$out/program" ]; then
  # A program of its own instead of the tests (the right-click benchmark).
  /usr/bin/python3 $(cat "$out/program") >"$out/report.txt" 2>&1
else
  /usr/bin/python3 -m unittest -v $(cat "$out/tests") >"$out/report.txt" 2>&1
fi
echo $? >"$out/status"
say "tests ended with status $(cat "$out/status")"
