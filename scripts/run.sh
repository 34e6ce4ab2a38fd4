#!/usr/bin/env bash
# Installs what is missing, builds, starts the loopback service with its demo
# community on the port the default build points the client at, and opens the
# client against it signed in as the demo account "alice" (password
# "alice-pass-1"). The sign-in happens once, through the client's own network
# code, only when no session is stored yet: after a sign-out the next run
# signs in again, and any other account can be used from the sign-in screen.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRUNE_BUILD:-$here/build}"
port="${KESTRUNE_DEMO_PORT:-47601}"
demo_login="${KESTRUNE_DEMO_LOGIN:-alice}"
demo_password="${KESTRUNE_DEMO_PASSWORD:-alice-pass-1}"

bash "$here/scripts/setup.sh"
# A configured tree reconfigures itself when a CMakeLists.txt changed.
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The service keeps its CA, its sessions, and what people post, upload and
# register in build/service/state and puts the CA where the default build
# trusts it (build/service/ca.pem), so a restarted service still knows the
# signed-in client and every message.
state="$build/service/state"
mkdir -p "$state"
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
# The same app-data folder rule as the client's.
app_data="${LOCALAPPDATA:-${XDG_DATA_HOME:-$HOME/.local/share}}/Kestrune2"

# One build of what this run starts (an up-to-date tree costs one check).
targets=(kestrune)
port_open || targets+=(kestrune-service)
[ -s "$app_data/session.bin" ] || targets+=(kestrune-demo-sign-in)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

service_pid=""
cleanup() { [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true; }
trap cleanup EXIT
if port_open; then
  echo "run: a service already listens on port $port; using it"
else
  "$build/service/kestrune-service" --port "$port" --state-dir "$state" --ca-out "$build/service/ca.pem" \
    --demo >"$state/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 100); do port_open && break; sleep 0.1; done
  port_open || { echo "run: the demo service did not start (see $state/service.log)" >&2; exit 1; }
fi

if [ ! -s "$app_data/session.bin" ]; then
  "$build/kestrune-demo-sign-in" "$demo_login" "$demo_password" \
    || echo "run: the demo sign-in failed; sign in from the window instead" >&2
fi
"$build/kestrune" "$@"
