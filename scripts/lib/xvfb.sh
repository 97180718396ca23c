# Sourced by the scripts that need a private X server.
#
# start_xvfb [WIDTHxHEIGHT]: starts Xvfb (1024x768 unless given, 24 bits) on
# the first free display, exports DISPLAY and sets XVFB_PID. -noreset keeps
# the server up when its first client disconnects.
start_xvfb() {
  local size=${1:-1024x768} displayfile
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$displayfile" \
    >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
  DISPLAY=":$(head -n 1 "$displayfile")"
  rm -f "$displayfile"
  if [ "$DISPLAY" = ":" ]; then
    echo "Xvfb did not report a display number" >&2
    return 1
  fi
  export DISPLAY
}
