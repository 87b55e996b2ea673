#!/usr/bin/env bash
# Builds everything and plots the bundled example with the project's viewer:
# in a window when there is a display, else as examples/heat.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export SCENEVU_CMD="$PWD/build/scenevu"
build/surfgram -title "Heat" examples/heat.txt
