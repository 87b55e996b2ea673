#!/usr/bin/env bash
# Writes the whole-plot test scenes from plot.txt with a built surfgram
# (default: build/surfgram). Read the new scenes' pictures before committing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
surfgram="${1:-$here/../../../build/surfgram}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
plot() {  # name, surfgram options...
  local name="$1"
  shift
  cp "$here/plot.txt" "$work/$name.txt"
  (cd "$work" && "$surfgram" -ni "$@" "$name.txt" >/dev/null)
  cp "$work/$name.scn" "$here/$name.scn"
}
plot surface -title "Bump"
plot wireframe -wireframe
plot bars -bar_graph 1 -title "Bars"
plot pillars -bar_graph 2
plot colorbar -colormap viridis -colorbar -title "Bump"
