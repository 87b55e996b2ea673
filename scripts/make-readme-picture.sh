#!/usr/bin/env bash
# Renders the README's pictures: docs/surfgram.png, surfgram's default plot
# of examples/heat.txt drawn off-screen by scenevu; docs/html-page.png,
# the web page of the same plot (scenevu --html) in headless Chromium, in a
# wide window, turned a little by a drag (needs the npm tools of tests/web,
# see scripts/install-deps.sh); and docs/colour-bar.png, the plot with
# -colormap viridis -colorbar; docs/scenevu-window.png, the viewer's window
# on the default plot with its help shown, on a virtual display (Xvfb,
# xdotool and ImageMagick's import). BUILD_DIR selects the build (default
# build/, built first when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
[ -x "$build/surfgram" ] && [ -x "$build/scenevu" ] || scripts/build.sh
work="$(mktemp -d)"
xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb"; rm -rf "$work"' EXIT
. bench/common.sh
cp examples/heat.txt "$work/heat.txt"
# The colour bar's scene first, so that the default plot's scene, made next
# under the same name, serves the other pictures.
(cd "$work" && "$OLDPWD/$build/surfgram" -ni -colormap viridis -colorbar -title "Heated plate" heat.txt >/dev/null)
"$build/scenevu" --size 800x640 --png docs/colour-bar.png "$work/heat.scn"
(cd "$work" && "$OLDPWD/$build/surfgram" -ni -title "Heated plate" heat.txt >/dev/null)
"$build/scenevu" --size 800x640 --png docs/surfgram.png "$work/heat.scn"
"$build/scenevu" --html "$work/heat.html" "$work/heat.scn" >/dev/null
node tests/web/page_picture.mjs "$work/heat.html" docs/html-page.png 900 560 -60 -20

# The window, with h pressed once its first frame is on screen.
start_xvfb "$work/display" 1024x768x24
"$build/scenevu" --timing --size 800x640 "$work/heat.scn" >"$work/viewer.log" 2>&1 &
for _ in $(seq 300); do grep -q "first frame" "$work/viewer.log" && break; sleep 0.1; done
window=$(xdotool search --sync --onlyvisible --name "heat.scn - scenevu" | head -n 1)
xdotool mousemove --window "$window" 400 320 key h
for _ in $(seq 100); do [ "$(grep -c "scenevu: frame" "$work/viewer.log")" -ge 1 ] && break; sleep 0.1; done
import -window "$window" docs/scenevu-window.png
xdotool key q
