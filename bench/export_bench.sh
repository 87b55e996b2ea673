#!/usr/bin/env bash
# The exports of the largest plot against its load: surfgram -ni on a grid
# of 1000 rows of 999 values (2 million quads, 2 million lines), then, as
# separate runs of scenevu, the load alone and each export (--gltf, --svg,
# --pdf). Prints each export's time beyond the load as a multiple of the
# load time and its peak memory as a multiple of the vertex data; fails when
# one exceeds 3 x the load time or 2 x the vertex data. Then the sizes of the
# SVG and PDF of the heat example and of 768 pillars. With the npm tools of
# tests/web installed, the model also goes through the glTF validator and,
# with Chromium, is loaded by three.js (the seconds to the loaded scene and
# to its first picture).
#
#   bash bench/export_bench.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
. "$here/bench/common.sh"

largest_grid big.txt
"$build/surfgram" -ni big.txt > /dev/null

load=$("$build/scenevu" --bench-load big.scn)
echo "$load"
load_s=$(echo "$load" | awk '/^load:/ { print $2 }')
vertex_mb=$(echo "$load" | awk '/^vertex data:/ { print $3 }')

status=0
for out in big.glb big.svg big.pdf; do
  option="--${out##*.}"
  [ "$option" = --glb ] && option=--gltf
  report=$("$build/scenevu" --timing "$option" "$out" big.scn 2>&1 >/dev/null)
  loaded=$(echo "$report" | awk '/ loaded / { print $3 }')
  wrote=$(echo "$report" | awk '/ wrote / { print $4 }')
  peak=$(echo "$report" | awk '/ wrote / { print $(NF - 1) }')
  bytes=$(stat -c %s "$out")
  awk -v o="$option" -v l="$loaded" -v w="$wrote" -v ls="$load_s" -v p="$peak" -v v="$vertex_mb" -v b="$bytes" 'BEGIN {
    t = (w - l) / ls; m = p / v
    printf "%-7s %.3f s (%.2f x the load), peak memory %.1f MB (%.2f x the vertex data), file %.1f MB\n",
           o, w - l, t, p, m, b / 1e6
    exit (t > 3 || m > 2) }' || status=1
done

# The sizes of two plots' vector pictures: the example heat plate, and 768
# pillars (a bar graph of circular pillars on 24 x 32 values).
cp "$here/examples/heat.txt" heat.txt
"$build/surfgram" -ni heat.txt > /dev/null
awk 'BEGIN { for (i = 0; i < 24; ++i) { if (i) print "next";
       for (j = 0; j < 32; ++j) printf "%.3f\n", 10 + 5 * sin(i / 4) * cos(j / 5) } }' > pillars.txt
"$build/surfgram" -ni -bar_graph 2 pillars.txt > /dev/null
for plot in heat pillars; do
  "$build/scenevu" --svg "$plot.svg" --pdf "$plot.pdf" "$plot.scn" > /dev/null
  printf '%-8s SVG %.0f KB, PDF %.0f KB\n' "$plot" "$(($(stat -c %s "$plot.svg") / 1000))" "$(($(stat -c %s "$plot.pdf") / 1000))"
done

validator="$here/tests/web/validate_gltf.mjs"
if command -v node > /dev/null && [ -d "$here/tests/web/node_modules/gltf-validator" ]; then
  node --max-old-space-size=4096 "$validator" --files big.glb || status=1
  # The model in three.js (headless Chromium): its load and first picture.
  [ -x "${CHROMIUM:-/usr/bin/chromium}" ] && { node "$here/tests/web/gltf_load.mjs" big.glb 2>&1 | grep -v '^page:' || status=1; }
fi
exit $status
