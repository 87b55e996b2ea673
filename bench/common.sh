# Helpers shared by the benchmark scripts and scripts/make-readme-picture.sh
# (sourced).

# The grid of the largest plot, 1000 rows of 999 values, to the file $1: a
# smooth surface of hills; the values do not matter, the counts do.
largest_grid() {
  awk 'BEGIN { for (i = 0; i < 1000; ++i) { if (i) print "next";
         for (j = 0; j < 999; ++j) printf "%.4f\n", 10 * sin(i * 0.01) * cos(j * 0.013) + (i + j) * 0.001 } }' >"$1"
}

# Starts Xvfb on a free display with a screen of $2 (WIDTHxHEIGHTxDEPTH),
# waits until it has written the display's number to the file $1 and
# exports DISPLAY. The server's process id is left in xvfb, for the caller
# to end it.
start_xvfb() {
  Xvfb -displayfd 5 -screen 0 "$2" -nolisten tcp -ac -noreset 5>"$1" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$1")"
}

# The largest plot in scenevu's window on a virtual display of its own, for
# the window benchmarks: in the current folder, big.txt, big.scn and the
# viewer's --timing lines in log.txt. $1 is the build folder; SCENEVU names
# another viewer. Waits until the window shows the plot and the pointer is
# over it; leaves the viewer's process id in viewer, its window in window.
open_largest_plot() {
  largest_grid big.txt
  "$1/surfgram" -ni big.txt > /dev/null
  start_xvfb display 1280x1024x24
  "${SCENEVU:-$1/scenevu}" --timing big.scn > log.txt 2>&1 &
  viewer=$!
  for _ in $(seq 600); do grep -q "first frame" log.txt && break; sleep 0.1; done
  window=$(xdotool search --sync --onlyvisible --name "big.scn - scenevu" | head -n 1)
  xdotool mousemove --window "$window" 500 400
}
