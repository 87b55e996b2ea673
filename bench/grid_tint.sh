#!/usr/bin/env bash
# How dark the wire-frame makes a dense plot: for three test surfaces (steep
# peaks of 1000 x 999 values, matplotlib's 344 x 403 terrain sample, a 300 x
# 300 grid), the share of the plot's pixels (those not of the background)
# that are dark wire-frame colour (red and green below 48, blue below 96:
# the navy of the wire, the underside, black) in the default picture and in
# its -surfaceplot picture, and their ratio.
#   bench/grid_tint.sh [OUT_DIR]
# The pictures stay in OUT_DIR (default: a temporary folder, removed) to be
# looked at. Needs /usr/bin/python3 with numpy, PIL and matplotlib (Debian's
# python3-numpy, python3-pil, python3-matplotlib).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
surfgram="${SURFGRAM:-$here/build/surfgram}"
scenevu="${SCENEVU:-$here/build/scenevu}"
python=/usr/bin/python3
if [ $# -ge 1 ]; then
  work="$1"
  mkdir -p "$work"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi

"$python" - "$work" <<'EOF'
import sys
import numpy as np
from matplotlib import cbook
out = sys.argv[1]
rng = np.random.default_rng(7)
i, j = np.mgrid[0:1000, 0:999].astype(float)
z = np.zeros_like(i)
for _ in range(200):
    ci, cj, w = rng.uniform(0, 1000), rng.uniform(0, 999), rng.uniform(6, 25)
    z += rng.uniform(0.5, 1.5) * np.exp(-((i - ci) ** 2 + (j - cj) ** 2) / (2 * w * w))
np.save(out + "/peaks.npy", z.astype(np.float32))
dem = cbook.get_sample_data("jacksboro_fault_dem.npz", np_load=True)["elevation"]
np.save(out + "/terrain.npy", dem.astype(np.float32))
i, j = np.mgrid[0:300, 0:300].astype(float)
g = np.sin(i / 17.0) * np.cos(j / 23.0) + 0.3 * np.sin((i + j) / 9.0)
np.save(out + "/grid300.npy", g.astype(np.float32))
EOF

for name in peaks terrain grid300; do
  for mode in default surfaceplot; do
    mkdir -p "$work/$mode"
    cp "$work/$name.npy" "$work/$mode/"
    flags=()
    [ "$mode" = surfaceplot ] && flags=(-surfaceplot)
    (cd "$work/$mode" && "$surfgram" -ni "${flags[@]}" "$name.npy" >/dev/null &&
      "$scenevu" --png "$name.png" "$name.scn" >/dev/null)
  done
done

"$python" - "$work" <<'EOF'
import sys
import numpy as np
from PIL import Image
work = sys.argv[1]
def dark_share(path):
    a = np.asarray(Image.open(path).convert("RGB")).astype(int)
    plot = np.abs(a - a[0, 0]).sum(axis=2) > 12
    dark = (a[..., 0] < 48) & (a[..., 1] < 48) & (a[..., 2] < 96) & plot
    return dark.sum() / plot.sum()
print("%-8s %8s %12s %6s" % ("surface", "default", "-surfaceplot", "ratio"))
for name in ("peaks", "terrain", "grid300"):
    d = dark_share(f"{work}/default/{name}.png")
    s = dark_share(f"{work}/surfaceplot/{name}.png")
    print("%-8s %8.3f %12.3f %6.2f" % (name, d, s, d / s))
EOF
