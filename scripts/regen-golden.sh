#!/usr/bin/env bash
# Rewrites every golden file (the whole-run cases under tests/golden/ and the
# golden pictures under tests/viewer/golden/) from the programs as built, then
# shows what changed. Read or look at every changed file before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
SURFGRAM_REGEN=1 ctest --preset release -R '^(Golden\.|Render\.WholePlotsMatchTheirGoldenPictures)' >/dev/null || true
git status --short -- tests/golden tests/viewer/golden
