#!/usr/bin/env bash
# Builds everything and plots the bundled example with the project's viewer:
# in a window when there is a display, else as the picture examples/heat.png,
# which exists when this script ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export SCENEVU_CMD="$PWD/build/scenevu"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # surfgram starts the viewer in the background; the window stays open.
  build/surfgram -title "Heat" examples/heat.txt
  echo "The plot is in the scenevu window: h there shows the keys."
else
  # Without a display the viewer renders a picture. Run in the foreground,
  # it has written the picture when it ends.
  build/surfgram -ni -title "Heat" examples/heat.txt
  "$SCENEVU_CMD" -aspect_ratio 0.8 examples/heat.scn
  [ -s examples/heat.png ] || { echo "example.sh: examples/heat.png was not written" >&2; exit 1; }
  echo "The picture is $PWD/examples/heat.png"
fi
