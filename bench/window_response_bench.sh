#!/usr/bin/env bash
# How soon scenevu's window answers while it draws the largest plot
# (surfgram -ni on a grid of 1000 rows of 999 values) on a virtual display
# (Xvfb, driven by xdotool):
# - a drag paused for 0.3 s, long enough for the full frame to begin, then
#   resumed: the time from the resuming move to the next frame on the
#   viewer's --timing lines, seen from outside (it includes starting
#   xdotool and looking at the log every 5 ms);
# - eight wheel clicks over 1.3 s: the time from the last to the last full
#   frame that follows;
# - h pressed with the plot at rest: the frame it costs.
# The plot is seen ZOOM steps of the wheel nearer than the start (default
# 6), where its full frame is drawn in full detail. Each is measured ROUNDS
# times (default 5); the median and the worst are printed.
#
#   bash bench/window_response_bench.sh [BUILD_DIR] [ROUNDS]   (default: build, 5)
# SCENEVU=path/to/scenevu measures another build of the viewer.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
rounds="${2:-5}"
zoom="${ZOOM:-6}"
work="$(mktemp -d)"
xvfb=""
viewer=""
trap '[ -z "$viewer" ] || kill "$viewer" 2>/dev/null; [ -z "$xvfb" ] || kill "$xvfb"; rm -rf "$work"' EXIT
cd "$work"
. "$here/bench/common.sh"
open_largest_plot "$build"
for _ in $(seq 600); do grep -q "full frame" log.txt && break; sleep 0.1; done
sleep 1

ms() { echo $(($(date +%s%N) / 1000000)); }
lines() { wc -l < log.txt; }
# Waits until a line matching $1 comes after line $2 of the log; the time.
wait_line() {
  for _ in $(seq 2000); do
    if tail -n +"$(($2 + 1))" log.txt | grep -q "$1"; then
      ms
      return
    fi
    sleep 0.005
  done
  echo "window_response_bench: no '$1' in time" >&2
  exit 1
}
# Waits until the log has been still for $1 five-millisecond steps; the
# time of the last line matching $2 after line $3 meanwhile, if any (a frame
# that ends after the last input may be of an earlier view, so the first
# line to come is not enough).
quiet() {
  local n seen="" still=0
  n=$(lines)
  while [ "$still" -lt "$1" ]; do
    sleep 0.005
    if [ "$(lines)" -ne "$n" ]; then
      n=$(lines)
      still=0
      [ -z "$2" ] || ! tail -n +"$(($3 + 1))" log.txt | grep -q "$2" || seen=$(ms)
    else
      still=$((still + 1))
    fi
  done
  echo "$seen"
}
settle() { quiet 160 "" 0 > /dev/null; }
summary() {  # label, values one a line
  sort -n "$2" | awk -v label="$1" '{ v[NR] = $1 } END {
    printf "%s: median %d ms, worst %d ms (%d rounds)\n", label, v[int((NR + 1) / 2)], v[NR], NR }'
}

# Nearer, so that the grid's cells are large enough on the screen to be
# drawn in full detail (further away a level of detail stands in for them).
xdotool click --repeat "$zoom" --delay 200 4
settle
at_rest=$(grep -E "^scenevu: frame [0-9.]+ s$" log.txt | tail -n 1 | awk '{ print int($3 * 1000 + 0.5) }')

: > resume.txt
: > wheel.txt
: > help.txt
for _ in $(seq "$rounds"); do
  # A drag, paused, resumed.
  xdotool mousedown 1
  for _ in 1 2 3 4 5; do xdotool mousemove_relative 4 0; sleep 0.02; done
  sleep 0.3
  before=$(lines)
  start=$(ms)
  xdotool mousemove_relative 4 0
  echo $(($(wait_line "scenevu: frame" "$before") - start)) >> resume.txt
  xdotool mouseup 1
  settle

  # Eight wheel clicks over 1.3 s, out and then, measured, back in.
  for k in 1 2 3 4 5 6 7 8; do
    xdotool click 5
    [ "$k" -lt 8 ] && sleep 0.186
  done
  settle
  for k in 1 2 3 4 5 6 7 8; do
    xdotool click 4
    [ "$k" -lt 8 ] && sleep 0.186
  done
  before=$(lines)
  start=$(ms)
  last=$(quiet 200 "after the last motion" "$before")
  [ -n "$last" ] || { echo "window_response_bench: no full frame after the wheel" >&2; exit 1; }
  echo $((last - start)) >> wheel.txt
  settle

  # h, twice (shown, hidden): the cost of each.
  for _ in 1 2; do
    before=$(lines)
    xdotool key h
    wait_line "scenevu: frame" "$before" > /dev/null
    tail -n +"$((before + 1))" log.txt | grep "scenevu: frame" | head -n 1 | awk '{ print int($3 * 1000 + 0.5) }' >> help.txt
    settle
  done
done
xdotool key q
wait "$viewer" || true
viewer=""

grep -E "first frame|full frame .* after start" log.txt | head -n 2
echo "full frame at rest, $zoom steps of the wheel nearer: $at_rest ms"
summary "first frame after a resumed drag (from outside)" resume.txt
summary "full frame after the last of eight wheel clicks (from outside)" wheel.txt
summary "frame of h" help.txt
