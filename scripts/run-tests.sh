#!/usr/bin/env bash
# Every test: unit tests on the simulated backend (with sanitizers), the
# release build's checks, and the end-to-end tests of the 64-bit program
# under Wine on a private Xvfb display.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1

passed=0 failed=0
record() {  # name, exit status
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); echo "PASS $1"; else failed=$((failed + 1)); echo "FAIL $1"; fi
}

for preset in sim fuzz win32-release win64; do
  cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" || { echo "build $preset failed"; exit 1; }
done

ctest --preset sim --output-on-failure -j2 | tail -n 5
record "unit tests (ctest)" "${PIPESTATUS[0]}"

# Windows fixes no order for timers due at the same instant: the unit tests
# must hold with the simulated machine's tie order reversed too.
DORVO_SIM_TIE_ORDER=reverse ctest --preset sim --output-on-failure -j2 | tail -n 5
record "unit tests, simultaneous timers in reverse order (ctest)" "${PIPESTATUS[0]}"

ctest --preset fuzz --output-on-failure | tail -n 3
record "caption fuzzing (libFuzzer)" "${PIPESTATUS[0]}"

bash tests/release/check_release.sh build/win32-release/dorvo.exe
record "release build checks" $?

(cd tests/e2e && python3 -m unittest -v test_tray test_feedback test_labels test_faults test_shell_restart test_endurance 2>&1)
record "end-to-end tests under Wine" $?

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
