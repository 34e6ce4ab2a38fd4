#!/usr/bin/env bash
# Builds and runs every benchmark (the start-up measurement under a private X display).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRUNE_BUILD:-$here/build}"
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
cleanup() { [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
source "$here/scripts/private_display.sh"
private_display
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  if [ "$(basename "$b")" = bench_startup ]; then
    # Start-up varies from run to run: five runs, each under a private D-Bus
    # (without one the accessibility library starts a bus of its own).
    for run in 1 2 3 4 5; do NO_AT_BRIDGE=1 dbus-run-session -- "$b" 2>/dev/null; done | tee /tmp/kestrune-startup.$$
    median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
    echo "median of 5 runs: first frame $(grep 'first frame' /tmp/kestrune-startup.$$ | awk '{print $(NF-1)}' | median) ms," \
         "private dirty $(grep 'private dirty' /tmp/kestrune-startup.$$ | awk '{print $(NF-1)}' | median) MiB"
    rm -f /tmp/kestrune-startup.$$
    continue
  fi
  "$b" "$@"
done
# The delay of a watched stream, from the drawing of a picture on the
# sharer's screen to its showing on the watcher's: a timed run of the
# end-to-end test with two real clients (test builds only).
e2e="$build/tests/e2e/test_e2e"
if [ -x "$e2e" ]; then
  echo "== stream watch (timed end-to-end run)"
  NO_AT_BRIDGE=1 dbus-run-session -- "$e2e" --gtest_filter='*Timing.*' | grep -E '^(stream watch|\[  (FAILED|SKIPPED))' || true
fi
