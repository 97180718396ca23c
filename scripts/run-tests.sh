#!/usr/bin/env bash
# Every test: unit tests on the simulated backend (with sanitizers), the
# release build's checks, the end-to-end tests under Wine on a private Xvfb
# display, twice: the 64-bit build under the machine's Wine, and the 32-bit
# release under Debian's 32-bit Wine in qemu's i386 emulation; the Linux
# edition's tests; the real-drive tests in a QEMU guest with CD drives; and
# the Linux edition's package in the real desktop shells of Debian 13.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1

# The 32-bit Wine for the second end-to-end run is set up while the builds
# run; its exit status lands in $wine32_log.status.
wine32_log=$(mktemp)
(began=$SECONDS
 bash scripts/setup-wine32.sh && echo "32-bit Wine set up in $((SECONDS - began)) s" >&2
 echo $? >"$wine32_log.status"
) >"$wine32_log.root" 2>"$wine32_log" &

# The Debian 13 root of the desktop-shell tests is made (once; then it comes
# from the cache) while the builds run.
root_log=$(mktemp)
(bash tests/desktops/make_root.sh >"$root_log" 2>&1; echo $? >"$root_log.status") &

passed=0 failed=0
record() {  # name, exit status
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); echo "PASS $1"; else failed=$((failed + 1)); echo "FAIL $1"; fi
}

# The Windows programs first, so that their end-to-end runs can start.
for preset in win32-release win64; do
  cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" || { echo "build $preset failed"; exit 1; }
done
bash tests/release/check_release.sh build/win32-release/dorvo.exe
record "release build checks" $?

e2e_tests=(test_tray test_feedback test_labels test_faults test_shell_restart test_shell_records
           test_endurance)
run_e2e() {  # DORVO_E2E_ARCH, then more VAR=value for the run
  local arch=$1 began=$SECONDS status
  shift
  (cd tests/e2e && env DORVO_E2E_ARCH="$arch" DORVO_E2E_OUT="${TMPDIR:-/tmp}/dorvo-e2e/$arch" "$@" \
    python3 -m unittest -v "${e2e_tests[@]}" 2>&1)
  status=$?
  echo "end-to-end tests ($arch) took $((SECONDS - began)) s"
  return $status
}
# Both end-to-end runs at once, while the other builds and tests run: each
# has its own Xvfb display, Wine prefix, wineserver and output folder, and
# both spend most of their time waiting on the program's timers. Their
# reports are printed one after the other.
e2e_logs=$(mktemp -d)
run_e2e win64 >"$e2e_logs/win64" 2>&1 &
e2e_win64=$!
# The release as users get it, as soon as its Wine is set up. A 32-bit Wine
# that cannot be set up here fails this run; setup-wine32.sh says why.
(while [ ! -s "$wine32_log.status" ]; do sleep 1; done
 [ "$(cat "$wine32_log.status")" -eq 0 ] || exit 99
 run_e2e win32 DORVO_WINE32_ROOT="$(tail -n 1 "$wine32_log.root")") >"$e2e_logs/win32" 2>&1 &
e2e_win32=$!

# The real-drive guest needs the Linux edition and the 64-bit program; it
# boots once and runs beside everything else (tests/guest/run_guest.py).
cmake --preset linux >/dev/null && cmake --build --preset linux || { echo "build linux failed"; exit 1; }
guest_log=$(mktemp)
/usr/bin/python3 tests/guest/run_guest.py >"$guest_log" 2>&1 &
guest=$!

for preset in sim fuzz; do
  cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" || { echo "build $preset failed"; exit 1; }
done

ctest --preset sim --output-on-failure -j2 | tail -n 5
record "unit tests (ctest)" "${PIPESTATUS[0]}"

# Windows fixes no order for timers due at the same instant: the unit tests
# must hold with the simulated machine's tie order reversed too.
DORVO_SIM_TIE_ORDER=reverse ctest --preset sim --output-on-failure -j2 | tail -n 5
record "unit tests, simultaneous timers in reverse order (ctest)" "${PIPESTATUS[0]}"

# The fuzzers, each for a bounded time from its seeds: the caption, the tray
# item and its menu, the portal's replies and signals, disc labels and the
# mount table.
ctest --preset fuzz --output-on-failure | tail -n 9
record "fuzzing (libFuzzer): caption, tray item and menu, portal, labels, mount table" "${PIPESTATUS[0]}"

ctest --preset linux --output-on-failure -j2 | tail -n 5
record "Linux edition's table tests (ctest)" "${PIPESTATUS[0]}"

cmake --build --preset linux --target package >/dev/null &&
  bash tests/package/check_package.sh "$(ls -t build/linux/dorvo_*_amd64.deb | head -n 1)"
record "Debian package: lintian, manual page, AppStream metadata" $?

# The package in GNOME, KDE Plasma, Xfce, LXQt, MATE, Cinnamon and Sway, as soon as
# the root is there.
desktops_log=$(mktemp)
deb=$(ls -t "$PWD"/build/linux/dorvo_*_amd64.deb | head -n 1)
(while [ ! -s "$root_log.status" ]; do sleep 1; done
 if [ "$(cat "$root_log.status")" -ne 0 ]; then cat "$root_log"; exit 99; fi
 began=$SECONDS
 cd tests/desktops && DORVO_DEB="$deb" DORVO_E2E_OUT="${TMPDIR:-/tmp}/dorvo-e2e" \
   /usr/bin/python3 -m unittest discover -v -p 'test_*.py' 2>&1
 status=$?
 echo "desktop-shell tests took $((SECONDS - began)) s"
 exit $status) >"$desktops_log" 2>&1 &
desktops=$!

wait "$e2e_win64"
status=$?
cat "$e2e_logs/win64"
record "end-to-end tests: 64-bit build under Wine" $status
wait "$e2e_win32"
status=$?
cat "$wine32_log"
if [ "$status" -ne 99 ]; then
  cat "$e2e_logs/win32"
  record "end-to-end tests: 32-bit release under 32-bit Wine in qemu" $status
else
  echo "32-bit Wine under qemu could not be set up (the reason is above)"
  record "end-to-end tests: 32-bit release under 32-bit Wine in qemu: NO SET-UP" 1
fi
rm -rf "$e2e_logs" "$wine32_log" "$wine32_log.root" "$wine32_log.status"

# The Linux edition on a private Xvfb, once in trayer's XEmbed tray and once
# with a StatusNotifierItem host on a private session bus, its hotkeys through
# the tests' desktop portal on that bus, and started with no display, on the
# display-less Qt platforms and asked for wayland; the splash and the
# notification again under a compositing manager (xcompmgr), which they paint
# their alpha for. Debian's own Python, which has python3-xlib, python3-dbus
# and python3-gi.
began=$SECONDS
(cd tests/e2e_linux && DORVO_E2E_OUT="${TMPDIR:-/tmp}/dorvo-e2e/linux" \
    /usr/bin/python3 -m unittest -v test_tray test_feedback test_feedback_composited \
        test_portal_keys test_platforms test_tray_lifecycle test_hostile_peers 2>&1)
status=$?
echo "end-to-end tests of the Linux edition took $((SECONDS - began)) s"
record "end-to-end tests: Linux edition in both trays, keys from the portal, every Qt platform, hostile peers" $status

wait "$guest"
status=$?
cat "$guest_log"
rm -f "$guest_log"
record "real-drive tests: Linux edition and the 64-bit program under Wine in a QEMU guest" $status

wait "$desktops"
status=$?
cat "$desktops_log"
rm -f "$desktops_log" "$root_log" "$root_log.status"
if [ "$status" -eq 99 ]; then
  record "desktop shells: the Debian 13 root could not be made (the reason is above)" 1
else
  record "desktop shells: the package in GNOME, KDE Plasma, Xfce, LXQt, MATE, Cinnamon and Sway" $status
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
