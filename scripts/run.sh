#!/usr/bin/env bash
# Installs what is missing, builds, starts the loopback service with the demo
# community on the build's service address, and opens the client against it.
# Demo accounts: alice / alice-pass-1, boris / boris-pass-2, vera / vera-pass-3, demo / demo.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRUNE_BUILD:-$here/build}"
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target kestrune kestrune-service

"$build/tests/service/kestrune-service" --demo &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true' EXIT
# The service writes the CA the client trusts before it listens.
for _ in $(seq 50); do
  [ -s "$build/service/ca.pem" ] && break
  sleep 0.1
done
"$build/kestrune" "$@"
