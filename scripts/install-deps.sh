#!/usr/bin/env bash
# Installs the Debian packages the build, the viewer and the tests need,
# when any of them is missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev
  libgtest-dev
  libegl-dev libgl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libpng-dev zlib1g-dev libglfw3-dev
  hershey-fonts-data
  xvfb xauth xdotool imagemagick
  clang-format
  libcairo2-dev librsvg2-bin poppler-utils
  libmeshoptimizer-dev libtinygltf-dev
  libgdal-dev gdal-bin python3-gdal
  groff-base man-db dpkg-dev file
  chromium
  python3-dev python3-pybind11 python3-numpy python3-pandas python3-xarray python3-pytest
  jupyter-nbconvert python3-ipykernel python3-matplotlib python3-pil
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere than Debian's packages; only a machine without
# it gets Debian's.
command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Test-only tools from the npm registry (browser driver, glTF validator and
# loader), pinned by tests/web/package-lock.json.
web="$(dirname "$0")/../tests/web"
if [ ! -d "$web/node_modules" ] || [ "$web/package-lock.json" -nt "$web/node_modules" ]; then
  (cd "$web" && npm ci --no-audit --no-fund --omit-lockfile-registry-resolved >/dev/null)
  touch "$web/node_modules"
fi
