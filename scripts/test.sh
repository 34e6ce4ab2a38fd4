#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a private X
# display (with a window manager) and a private D-Bus session.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRUNE_BUILD:-$here/build}"
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

mkdir -p "$here/artifacts"
export KESTRUNE_ARTIFACTS="$here/artifacts"
cleanup() { [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true; [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] || [ -n "${CI:-}" ]; then
  for n in $(seq 91 120); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  wm_pid=$!
fi
export NO_AT_BRIDGE=1
cd "$build"
# End-to-end tests drive real windows with real input on a shared machine: a
# test that fails is run again (at most three runs); a steady failure still fails.
dbus-run-session -- ctest --output-on-failure --repeat until-pass:3 -j"$(nproc)" "$@"
