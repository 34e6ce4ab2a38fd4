# Sourced by the scripts that draw: without a display of the caller's, starts
# a private Xvfb on the first free number from :91, exports DISPLAY and sets
# xvfb_pid (empty when the caller's display is used) for the caller to stop.
private_display() {
  xvfb_pid=""
  [ -n "${DISPLAY:-}" ] && return 0
  local n display=""
  for n in $(seq 91 120); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}
