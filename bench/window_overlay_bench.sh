#!/usr/bin/env bash
# What the window's help and notes cost: the largest plot (surfgram -ni on a
# grid of 1000 rows of 999 values) in scenevu's window on a virtual display
# (Xvfb, driven by xdotool), turned by the same drag steps with the help
# hidden and shown, in turn. Prints the median frame time of each and their
# ratio,
# and the time from the start to the window's first picture (the progress of
# the load) and to the first frame of the plot.
#
#   bash bench/window_overlay_bench.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
work="$(mktemp -d)"
xvfb=""
viewer=""
trap '[ -z "$viewer" ] || kill "$viewer" 2>/dev/null; [ -z "$xvfb" ] || kill "$xvfb"; rm -rf "$work"' EXIT
cd "$work"
. "$here/bench/common.sh"

open_largest_plot "$build"

# Steps of a drag, each waited for until its frame is drawn; the frame
# times of the steps are appended to the file $2.
frames() { grep -c "scenevu: frame" log.txt || true; }
drag() {
  local first
  first=$(($(frames) + 1))
  xdotool mousedown 1
  for _ in $(seq "$1"); do
    local before
    before=$(frames)
    xdotool mousemove_relative 4 0
    for _ in $(seq 200); do [ "$(frames)" -gt "$before" ] && break; sleep 0.02; done
  done
  xdotool mouseup 1
  grep "scenevu: frame" log.txt | sed -n "${first},\$p" | awk '{ print $3 }' >> "$2"
  sleep 0.5  # the full frame after the drag, not counted
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%.4f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Rounds of the help hidden and shown in turn, so that a change of the
# machine's load falls on both alike.
: > hidden.txt
: > shown.txt
for _ in 1 2 3 4; do
  drag 8 hidden.txt
  xdotool key h
  sleep 0.5
  drag 8 shown.txt
  xdotool key h
  sleep 0.5
done
hidden=$(median hidden.txt)
shown=$(median shown.txt)
xdotool key q
wait "$viewer" || true
viewer=""

grep -E "window shown|first frame" log.txt
echo "median frame while turning, the help hidden: $hidden s, shown: $shown s" \
  "(x $(awk -v a="$shown" -v b="$hidden" 'BEGIN { printf "%.3f", a / b }'), $(wc -l < hidden.txt) and $(wc -l < shown.txt) frames)"
