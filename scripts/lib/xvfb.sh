# start_xvfb: starts a private Xvfb on the first free display from :90 up, exports DISPLAY, and stops
# the server when the calling shell exits.
start_xvfb() {
  local n=90
  while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do
    n=$((n + 1))
  done
  # -noreset: the server must not reset when its last client leaves while a test starts the next one.
  Xvfb ":${n}" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  CORVANE_XVFB_PID=$!
  trap 'kill "$CORVANE_XVFB_PID" 2>/dev/null || true' EXIT
  export DISPLAY=":${n}"
  local i
  for i in $(seq 1 100); do
    if xdpyinfo >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  echo "start_xvfb: Xvfb did not come up on ${DISPLAY}" >&2
  return 1
}
