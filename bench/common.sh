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
