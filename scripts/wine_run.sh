#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine64: wine_run.sh WINEPREFIX PROGRAM [ARGS...].
# The Wine prefix is made on first use; Wine's own messages are silenced.
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
command -v wine64 >/dev/null 2>&1 && wine="$(command -v wine64)"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Two tests starting at once must not both make the prefix.
  (flock 9; [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init >/dev/null 2>&1 || true) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
