#!/bin/sh
# Runs a Windows test program under Wine with an X display of its own, for tests that make
# windows: Wine's desktop needs one. The shared prefix's desktop runs without a display, so
# the program gets a fresh prefix of its own too.
#   run_on_display.sh PROGRAM.exe [ARGUMENTS...]
set -eu
program=$1
shift
dir=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dir/display" >/dev/null 2>&1 &
server=$!
export WINEPREFIX="$dir/prefix"
trap 'wineserver -k 2>/dev/null || true; kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$dir"' EXIT
tries=0
until [ -s "$dir/display" ]; do
  tries=$((tries + 1))
  [ $tries -le 100 ] || { echo "Xvfb reported no display" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(cat "$dir/display")"
wineboot -i </dev/null >/dev/null 2>&1
wine "$program" "$@"
