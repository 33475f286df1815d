#!/usr/bin/env bash
# Starts the program against the simulated demo controllers.
#   scripts/run.sh BUILD_DIR
# The simulator and the program get a private ports directory and working
# directory under BUILD_DIR/run, so nothing of the user's own set-up changes.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rundir="$build/run"
ports="$rundir/ports"
mkdir -p "$ports"
# COM3 at 9600 7E1 ASCII: the simulator's demo bus, so the main window opens at once.
[ -f "$rundir/SETKX.\$\$\$" ] || printf '804' > "$rundir/SETKX.\$\$\$"

simlog="$rundir/kxsim.log"
"$build/kxsim" --demo --ports-dir "$ports" > "$rundir/kxsim.out" 2> "$simlog" &
simpid=$!
xvfbpid=
cleanup() {
  kill "$simpid" 2>/dev/null || true
  wait "$simpid" 2>/dev/null || true
  [ -n "$xvfbpid" ] && kill "$xvfbpid" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

for _ in $(seq 1 50); do
  grep -q '^kxsim: serving' "$rundir/kxsim.out" 2>/dev/null && break
  if ! kill -0 "$simpid" 2>/dev/null; then
    echo "kxsim did not start:" >&2
    cat "$simlog" >&2
    exit 1
  fi
  sleep 0.1
done
head -n 1 "$rundir/kxsim.out"

export KX_PORTS_DIR="$ports"
cd "$rundir"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  shot="$rundir/main-window.png"
  if command -v Xvfb >/dev/null 2>&1; then
    display=:$(( 90 + RANDOM % 100 ))
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfbpid=$!
    sleep 0.5
    export DISPLAY=$display
    echo "No display: running under Xvfb on $DISPLAY (1280x800)."
  else
    export QT_QPA_PLATFORM=offscreen
    echo "No display and no Xvfb: running on Qt's offscreen platform."
  fi
  echo "Pictures of the main window and the monitor are saved to ${shot%.png}*.png."
  export KX_SCREENSHOT="$shot"
  # Open the monitor on the four demo controllers so the picture shows them live.
  export KX_DEMO_TOUR=1
  if [ ! -t 0 ]; then
    # Nobody can close the window: end the demo by itself.
    export KX_QUIT_AFTER_MS="${KX_QUIT_AFTER_MS:-10000}"
    echo "Not started from a terminal: the program ends after $((KX_QUIT_AFTER_MS / 1000)) s."
  else
    echo "Press Ctrl+C to end it."
  fi
fi

shift || true
"$build/kxcomm" "$@"
