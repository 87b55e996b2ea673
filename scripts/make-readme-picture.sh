#!/usr/bin/env bash
# Renders the README's pictures: docs/surfgram.png, surfgram's default plot
# of examples/heat.txt drawn off-screen by scenevu; docs/html-page.png,
# the web page of the same plot (scenevu --html) in headless Chromium, in a
# wide window, turned a little by a drag (needs the npm tools of tests/web,
# see scripts/install-deps.sh); and docs/colour-bar.png, the plot with
# -colormap viridis -colorbar. BUILD_DIR selects the build (default build/,
# built first when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
[ -x "$build/surfgram" ] && [ -x "$build/scenevu" ] || scripts/build.sh
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp examples/heat.txt "$work/heat.txt"
(cd "$work" && "$OLDPWD/$build/surfgram" -ni -title "Heated plate" heat.txt >/dev/null)
"$build/scenevu" --size 800x640 --png docs/surfgram.png "$work/heat.scn"
"$build/scenevu" --html "$work/heat.html" "$work/heat.scn" >/dev/null
node tests/web/page_picture.mjs "$work/heat.html" docs/html-page.png 900 560 -60 -20
(cd "$work" && "$OLDPWD/$build/surfgram" -ni -colormap viridis -colorbar -title "Heated plate" heat.txt >/dev/null)
"$build/scenevu" --size 800x640 --png docs/colour-bar.png "$work/heat.scn"
