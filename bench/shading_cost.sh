#!/usr/bin/env bash
# The cost of the light on the surfaces: scenevu renders SCENE to a PNG with
# the light (the default) and without it (--flat), REPS times each in turn,
# and prints the median wall-clock times and their ratio.
#   bench/shading_cost.sh SCENE.scn [REPS]
set -euo pipefail
scene="$1"
reps="${2:-5}"
here="$(cd "$(dirname "$0")/.." && pwd)"
scenevu="${SCENEVU:-$here/build/scenevu}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
run() {  # options...; prints the seconds
  local start end
  start=$(date +%s.%N)
  "$scenevu" "$@" --png "$work/out.png" "$scene" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
for _ in $(seq "$reps"); do
  run >>"$work/lit"
  run --flat >>"$work/flat"
done
median() { sort -n "$1" | sed -n "$(((reps + 1) / 2))p"; }
lit=$(median "$work/lit")
flat=$(median "$work/flat")
printf 'PNG with the light %.3f s, --flat %.3f s, ratio %.2f (median of %d)\n' "$lit" "$flat" \
  "$(echo "$lit / $flat" | bc -l)" "$reps"
