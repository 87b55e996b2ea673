#!/usr/bin/env bash
# The web page of the largest plot (1000 rows of 999 values): how long
# scenevu --html takes against loading the same scene alone, the page's
# size against the scene's geometry and per point of its grid, and, when
# the npm tools of tests/web are installed, the seconds Chromium takes to
# its first frame and the milliseconds of a drag step (the coarse drawing)
# and of the full drawing after the release.
#   bash bench/html_page_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
. bench/common.sh
largest_grid "$work/largest.txt"
(cd "$work" && "$OLDPWD/$build/surfgram" -ni largest.txt >/dev/null)
# The seconds a command takes; its output goes to $work/out.
seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >"$work/out"; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
load=$(seconds "$build/scenevu" --bench-load "$work/largest.scn")
geometry=$(sed -n 's/^vertex data: \([0-9.]*\) MB/\1/p' "$work/out")
page=$(seconds "$build/scenevu" --html "$work/largest.html" "$work/largest.scn")
size=$(stat -c %s "$work/largest.html")
printf 'load only:       %6.2f s\n' "$load"
printf 'load and page:   %6.2f s  (%.2f x the load)\n' "$page" "$(echo "$page / $load" | bc -l)"
printf 'page:            %6.1f MB for %.1f MB of geometry (%.2f x)\n' "$(echo "$size / 1000000" | bc -l)" \
  "$geometry" "$(echo "$size / 1000000 / $geometry" | bc -l)"
# The page carries the plot's grid as its lattice: a few bytes a point.
printf 'page per point:  %6.1f bytes for each of the grid'"'"'s 999000 points\n' "$(echo "$size / 999000" | bc -l)"
if [ -d tests/web/node_modules/puppeteer-core ]; then
  node tests/web/first_frame.mjs "$work/largest.html"
  node tests/web/drag_step.mjs "$work/largest.html"
fi
