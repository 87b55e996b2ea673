#!/usr/bin/env bash
# Configures and builds into build/ (the Release preset of CMakePresets.json);
# extra arguments go to the first configure.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/CMakeCache.txt ] || cmake --preset release "$@"
cmake --build --preset release -j "$(nproc)"
