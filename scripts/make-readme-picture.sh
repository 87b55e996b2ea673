#!/usr/bin/env bash
# Renders the README's picture, docs/surfgram.png: surfgram's default plot of
# examples/heat.txt, drawn off-screen by scenevu. BUILD_DIR selects the build
# (default build/, built first when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
[ -x "$build/surfgram" ] && [ -x "$build/scenevu" ] || scripts/build.sh
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp examples/heat.txt "$work/heat.txt"
(cd "$work" && "$OLDPWD/$build/surfgram" -ni -title "Heated plate" heat.txt >/dev/null)
"$build/scenevu" --size 800x640 --png docs/surfgram.png "$work/heat.scn"
