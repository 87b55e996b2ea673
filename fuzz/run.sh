#!/usr/bin/env bash
# Runs one fuzz target, or all of them one after another, for SECONDS each.
#
#   fuzz/run.sh TARGET|all SECONDS [extra libFuzzer options]
#
# Builds the targets with clang into build-fuzz/ (or $FUZZ_BUILD) when needed.
# The growing corpus, the logs and any crash inputs go to $FUZZ_WORK
# (default: a folder under the system's temporary folder), never into the
# tree; the seeds in fuzz/corpus/TARGET, the examples and the golden tests'
# matrix files are only read.
# Parallel runs: pass -fork=N (or -jobs=N -workers=N) as an extra option.
# Exits non-zero when a target found a crash, a leak or a failed check.
set -euo pipefail

# All in one function: bash then reads the whole script before running any
# of it, so editing the script does not disturb runs in progress.
main() {
  local root target seconds build work status t f fixtures
  root="$(cd "$(dirname "$0")/.." && pwd)"
  build="${FUZZ_BUILD:-$root/build-fuzz}"
  work="${FUZZ_WORK:-${TMPDIR:-/tmp}/surfgram-fuzz}"

  if (($# < 2)); then
    echo "usage: fuzz/run.sh TARGET|all SECONDS [libFuzzer options]" >&2
    exit 2
  fi
  target="$1" seconds="$2"
  shift 2

  if [ ! -f "$build/CMakeCache.txt" ]; then
    (cd "$root" && cmake --preset fuzz -B "$build" >/dev/null)
  fi
  cmake --build "$build" -j "$(nproc)" >/dev/null

  targets=()
  if [ "$target" = all ]; then
    for f in "$root"/fuzz/*_fuzz.cpp; do
      t="$(basename "$f" .cpp)"
      [ -x "$build/fuzz/$t" ] && targets+=("$t")
    done
  else
    targets=("$target")
  fi

  status=0
  for t in "${targets[@]}"; do
    mkdir -p "$work/$t/corpus" "$work/$t/crashes"
    seeds=("$root/fuzz/corpus/$t")
    # The bundled examples and the golden tests' matrix files are inputs of the
    # reader and, having no "\0\0", of the whole run.
    case "$t" in
      matrix_reader_fuzz | run_fuzz)
        fixtures="$work/$t/fixtures"
        rm -rf "$fixtures" && mkdir -p "$fixtures"
        for f in "$root"/examples/* "$root"/tests/golden/*/in/*; do
          [ -f "$f" ] && cp "$f" "$fixtures/$(echo "${f#"$root"/}" | tr / _)"
        done
        seeds+=("$fixtures")
        ;;
    esac
    echo "== $t: ${seconds}s, log $work/$t/log"
    if (cd "$work/$t" && "$build/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -artifact_prefix="$work/$t/crashes/" -print_final_stats=1 "$@" \
        "$work/$t/corpus" "${seeds[@]}") >"$work/$t/log" 2>&1; then
      grep -E '^(stat::number_of_executed_units|Done [0-9]+ runs)' "$work/$t/log" | tail -n 1 || true
    else
      status=1
      echo "!! $t failed; the end of its log:"
      tail -n 40 "$work/$t/log"
      ls "$work/$t/crashes"
    fi
  done
  exit "$status"
}

main "$@"
