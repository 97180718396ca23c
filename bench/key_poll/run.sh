#!/usr/bin/env bash
# Measures the hotkey poll's CPU time on a private Xvfb: for each key source
# (none, raw, keymap) and each period, the poller's own CPU time and the X
# server's (from /proc/PID/stat) over the same span.
#
#   bash bench/key_poll/run.sh [SECONDS] [PERIODS_MS...]    # default: 20 10 1
# Needs the linux build: cmake --preset linux && cmake --build --preset linux
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
bench="$here/build/linux/dorvo_key_poll_bench"
seconds=${1:-20}
shift || true
periods=("$@")
((${#periods[@]})) || periods=(10 1)

. "$here/scripts/lib/xvfb.sh"
start_xvfb 640x480
xvfb=$XVFB_PID
trap 'kill $xvfb 2>/dev/null' EXIT
ticks=$(getconf CLK_TCK)
server_cpu() { awk -v t="$ticks" '{ printf "%d", ($14 + $15) * 1000 / t }' "/proc/$xvfb/stat"; }

printf '%-7s %9s %8s %12s %10s %14s\n' source period_ms polls poller_ms poller_% xserver_ms
for period in "${periods[@]}"; do
  for source in none raw keymap; do
    before=$(server_cpu)
    line=$("$bench" "$source" "$seconds" "$period")
    after=$(server_cpu)
    polls=$(sed -E 's/.*polls=([0-9]+).*/\1/' <<<"$line")
    cpu=$(sed -E 's/.*cpu_ms=([0-9]+).*/\1/' <<<"$line")
    percent=$(sed -E 's/.*cpu_percent=([0-9.]+).*/\1/' <<<"$line")
    printf '%-7s %9s %8s %12s %10s %14s\n' "$source" "$period" "$polls" "$cpu" "$percent" \
      "$((after - before))"
  done
done
