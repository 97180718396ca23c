#!/usr/bin/env bash
# Measures the two ways of learning whether a disc is mounted (see
# mounts_bench.cpp) on this machine: udisks2 is the tests' fake one
# (tests/linux/fake_udisks2.py) on a private bus, which answers with a
# smaller list than a real udisksd, so its figure is the least that way costs.
#
#   bash bench/mounts/run.sh [ROUNDS]    # default 1000
# Needs the linux build: cmake --preset linux && cmake --build --preset linux
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
cat >"$work/bus.conf" <<CONF
<busconfig>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow user="*"/><allow own="*"/>
    <allow send_destination="*"/><allow receive_sender="*"/></policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 >"$work/address" 2>/dev/null &
pids+=($!)
while [ ! -s "$work/address" ]; do sleep 0.1; done
address=$(head -n 1 "$work/address")
/usr/bin/python3 "$here/tests/linux/fake_udisks2.py" --address "$address" --log /dev/null \
  >"$work/fake" &
pids+=($!)
while ! grep -q ready "$work/fake"; do sleep 0.1; done
DBUS_SYSTEM_BUS_ADDRESS=$address "$here/build/linux/dorvo_mounts_bench" "${1:-1000}"
