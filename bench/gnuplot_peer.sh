#!/usr/bin/env bash
# surfgram and scenevu against gnuplot, side by side in one run: the same
# matrix to a 1024 x 768 PNG by `surfgram -ni` then `scenevu --png`, and by
# gnuplot's pm3d surface through its cairo terminal. Prints the median wall
# and CPU times of each and their ratios, for a 1000 x 999 and a 300 x 300
# grid of hills.
#
#   bash bench/gnuplot_peer.sh [REPS]     (default 5)
#
# gnuplot is a peer to measure against only: Debian's gnuplot-nox is
# installed here when it is missing (through sudo when not root), never
# linked or shipped. Runs are alternated so that a busy machine slows both.
set -euo pipefail
cd "$(dirname "$0")/.."
reps="${1:-5}"
build="${BUILD:-build}"
if ! command -v gnuplot >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends gnuplot-nox >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A whitespace matrix of rows x cols: hills of sines with a little noise,
# the same number of hills at every size; both programs read it as it
# stands (surfgram with -grid, gnuplot with `matrix`).
make_matrix() {
  awk -v rows="$1" -v cols="$2" 'BEGIN {
    srand(7);
    for (i = 0; i < rows; ++i) { line = "";
      for (j = 0; j < cols; ++j)
        line = line (j ? " " : "") sprintf("%.4f", 30 * sin(i * 33.0 / rows) * cos(j * 43.0 / cols) + rand())
      print line } }' >"$3"
}

# "wall user+system" of a command, from /usr/bin/time. The file system is
# synced first, so that no run pays for writing back the files of the one
# before (the large plot's scene is 717 MB; its write-back would otherwise
# run beside the next runs, of either program).
timed() {
  sync
  /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" >/dev/null 2>&1
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/t"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-10s %-28s %9s %9s\n' grid run "wall s" "CPU s"
for size in "1000 999" "300 300"; do
  set -- $size
  m="$work/m$1.txt"
  make_matrix "$1" "$2" "$m"
  : >"$work/ours" && : >"$work/theirs"
  for ((r = 0; r < reps; ++r)); do
    rm -f "$work/m$1.scn"
    timed sh -c "'$build/surfgram' -ni -grid '$m' && env -u DISPLAY '$build/scenevu' --size 1024x768 --png '$work/ours.png' '$work/m$1.scn'" >>"$work/ours"
    timed gnuplot -e "set terminal pngcairo size 1024,768; set output '$work/g.png'; splot '$m' matrix with pm3d" >>"$work/theirs"
  done
  ow=$(cut -d' ' -f1 "$work/ours" | median); oc=$(cut -d' ' -f2 "$work/ours" | median)
  tw=$(cut -d' ' -f1 "$work/theirs" | median); tc=$(cut -d' ' -f2 "$work/theirs" | median)
  printf '%-10s %-28s %9.3f %9.3f\n' "$1x$2" "surfgram -ni + scenevu --png" "$ow" "$oc"
  printf '%-10s %-28s %9.3f %9.3f\n' "$1x$2" "gnuplot pm3d, pngcairo" "$tw" "$tc"
  awk -v ow="$ow" -v oc="$oc" -v tw="$tw" -v tc="$tc" -v g="$1x$2" \
    'BEGIN { printf "%-10s %-28s %8.2fx %8.2fx\n", g, "gnuplot / ours", tw / ow, tc / oc }'
done
