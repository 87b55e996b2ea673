#!/usr/bin/env bash
# Times a scripted orbit of scenevu's window under Xvfb: the window opens on
# the scene with --timing, the pointer drags across it in small steps, then
# rests, and the frame times that --timing prints are summarised.
#   bench/orbit_timing.sh SCENE.scn [STEPS] [scenevu options...]
# Prints the time to the first frame, the median and worst of the frames
# during the drag (full and reduced apart), and how long after the last
# motion the full frame was on screen.
set -euo pipefail
scene="$1"
steps="${2:-40}"
shift $(( $# >= 2 ? 2 : 1 ))
here="$(cd "$(dirname "$0")/.." && pwd)"
scenevu="${SCENEVU:-$here/build/scenevu}"
work="$(mktemp -d)"
cleanup() {
  [ -n "${viewer:-}" ] && kill "$viewer" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/bench/common.sh"
start_xvfb "$work/display" 1280x1024x24
"$scenevu" --timing "$@" "$scene" 2>"$work/log" &
viewer=$!
for _ in $(seq 600); do
  grep -q 'first frame' "$work/log" && break
  if ! kill -0 "$viewer" 2>/dev/null; then
    cat "$work/log" >&2
    exit 1
  fi
  sleep 0.1
done
win="$(timeout 60 xdotool search --sync --onlyvisible --name scenevu | head -n1 || true)"
if [ -z "$win" ]; then
  echo "orbit_timing: the window did not show" >&2
  cat "$work/log" >&2
  exit 1
fi
xdotool mousemove --window "$win" 300 400
sleep 0.5
before=$(grep -c 'frame' "$work/log")
xdotool mousedown 1
for i in $(seq "$steps"); do
  xdotool mousemove --window "$win" $((300 + 8 * i)) $((400 - 2 * i))
  sleep 0.03
done
xdotool mouseup 1
stop=$(date +%s.%N)
sleep 2
xdotool key q
wait "$viewer" || true
viewer=
grep 'first frame' "$work/log"
log="$(tail -n +"$((before + 1))" "$work/log")"
summary() {  # label, frame times one a line
  local label="$1" times n median worst
  times="$(printf '%s\n' "$2" | grep . | sort -n || true)"
  n=$(printf '%s\n' "$times" | grep -c . || true)
  [ "$n" -eq 0 ] && return
  median=$(printf '%s\n' "$times" | sed -n "$(((n + 1) / 2))p")
  worst=$(printf '%s\n' "$times" | tail -n1)
  echo "$label: $n, median $median s, worst $worst s"
}
summary "full frames" "$(printf '%s\n' "$log" | sed -n 's/^scenevu: frame \([0-9.]*\) s$/\1/p')"
summary "reduced frames" "$(printf '%s\n' "$log" | sed -n 's/^scenevu: frame \([0-9.]*\) s (reduced)$/\1/p')"
printf '%s\n' "$log" | grep 'full frame' | tail -n1 || true
