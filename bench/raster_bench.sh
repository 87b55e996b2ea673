#!/usr/bin/env bash
# A large raster through the whole run: makes a SIZE x SIZE float32 GeoTIFF
# (20000 by default, 1.6 GB, smooth hills with a no-data corner) with
# python3-gdal, then times `surfgram -ni -surfaceplot` on it, which reduces
# it to the grid's size by block means while reading and writes the scene.
# Prints the time and the peak memory of each of REPS runs (3 by default)
# and of reading the file alone (cat), the floor.
# Usage: bench/raster_bench.sh [BUILD_DIR] [SIZE] [REPS]
set -euo pipefail
build="${1:-build}"
size="${2:-20000}"
reps="${3:-3}"
surfgram="$build/surfgram"
[ -x "$surfgram" ] || { echo "no $surfgram: build first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tif="$work/big.tif"

/usr/bin/python3 - "$tif" "$size" <<'EOF'
import sys
import numpy as np
from osgeo import gdal

gdal.UseExceptions()
path, n = sys.argv[1], int(sys.argv[2])
ds = gdal.GetDriverByName("GTiff").Create(path, n, n, 1, gdal.GDT_Float32)
ds.SetGeoTransform([500000, 10, 0, 4200000, 0, -10])
band = ds.GetRasterBand(1)
band.SetNoDataValue(-9999)
x = np.arange(n, dtype=np.float64)
step = 512
for y0 in range(0, n, step):
    y = np.arange(y0, min(n, y0 + step), dtype=np.float64)[:, None]
    z = (100 * np.sin(y * 0.0007) * np.cos(x * 0.0011) + 0.01 * (x + y)).astype(np.float32)
    z[(y < n // 10).ravel()[:, None] & (x < n // 10)[None, :]] = -9999
    band.WriteArray(z, 0, y0)
ds = None
EOF
echo "raster: ${size} x ${size} float32 GeoTIFF, $(du -m "$tif" | cut -f1) MB"

measure() {
  /usr/bin/time -f "%e s, %M KB peak" "$@" 2>&1 >/dev/null | tail -n 1
}
echo "cat (the floor): $(measure cat "$tif")"
for _ in $(seq "$reps"); do
  echo "surfgram -ni -surfaceplot: $(measure "$surfgram" -ni -surfaceplot "$tif")"
done
"$surfgram" -ni -surfaceplot "$tif" | head -n 2
