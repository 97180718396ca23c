#!/usr/bin/env bash
# The real-drive tests alone: builds the Linux edition and the 64-bit Windows
# program if needed, then boots the QEMU guest with two ATAPI CD drives and
# runs every case in it (tests/guest/run_guest.py). Needs root.
#   bash scripts/run-guest-tests.sh [TEST ...]   (test_doors, test_wine)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for preset in linux win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j2
done
exec /usr/bin/python3 tests/guest/run_guest.py "$@"
