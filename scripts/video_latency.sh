#!/usr/bin/env bash
# Glass to glass of a moving 1080p30 share on the real path, once on a quiet
# machine and once with stress-ng keeping half the processors busy.
#   scripts/video_latency.sh [seconds]     (KESTRUNE_BUILD: the build folder)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRUNE_BUILD:-$here/build}"
tool="$build/bench/bench_video_glass_to_glass"
seconds="${1:-15}"
[ -x "$tool" ] || { echo "build the target bench_video_glass_to_glass first" >&2; exit 2; }
xvfb_pid=""; stress_pid=""
cleanup() {
  [ -n "$stress_pid" ] && kill "$stress_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
source "$here/scripts/private_display.sh"
private_display
workers=$(( $(nproc) / 2 ))
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$tool" "$seconds" quiet
stress-ng --cpu "$workers" --quiet &
stress_pid=$!
sleep 2
"$tool" "$seconds" "stress-$workers"
kill "$stress_pid" 2>/dev/null || true
wait "$stress_pid" 2>/dev/null || true
stress_pid=""
