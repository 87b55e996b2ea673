#!/usr/bin/env bash
# cmake --install into a temporary prefix, then, as a user would: run the
# installed surfgram on an installed example with SCENEVU_CMD naming the
# installed scenevu, and find the picture it renders; the viewer's message
# for a missing font; both manual pages rendered by groff without a warning,
# each with an item for every option its program's --help lists.
# With the Python module, the system's interpreter imports it from the
# prefix and saves a picture with it.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR SANITIZED(0|1) [PYTHON_MODULE(0|1)]
set -euo pipefail
build="$(cd "$1" && pwd)"
source="$(cd "$2" && pwd)"
sanitized="${3:-0}"
python_module="${4:-0}"
. "$source/tests/install/common.sh"
make_scratch
prefix="$scratch/prefix"

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  fail "cmake --install: $(cat "$scratch/install.log")"
for f in bin/surfgram bin/scenevu share/man/man1/surfgram.1.gz share/man/man1/scenevu.1.gz \
  share/doc/surfgram/README.md share/doc/surfgram/LICENSE share/doc/surfgram/examples/small.txt; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
[ ! -e "$prefix/etc" ] || fail "cmake --install wrote etc/ (the profile script is for the package only)"
check_no_build_paths "$prefix" "$build" "$source" "$sanitized"

# A run as a new login would make it: no display, nothing of the build in the
# environment. The viewer starts in the background and keeps none of
# surfgram's redirected output, so SCENEVU_CMD sends its messages to a log of
# their own; its "Wrote" line comes once the picture is complete.
work="$scratch/work"
mkdir "$work"
cp "$prefix/share/doc/surfgram/examples/small.txt" "$work/"
clean_env=(env -i "PATH=/usr/bin:/bin" "HOME=$scratch"
  "SCENEVU_CMD='$prefix/bin/scenevu' >>'$scratch/viewer.log' 2>&1")
(cd "$work" && "${clean_env[@]}" "$prefix/bin/surfgram" small.txt >"$scratch/run.log" 2>&1) ||
  fail "surfgram failed: $(cat "$scratch/run.log")"
for _ in $(seq 1 600); do
  grep -q "^Wrote small.png" "$scratch/viewer.log" 2>/dev/null && break
  sleep 0.1
done
grep -q "^Wrote small.png" "$scratch/viewer.log" 2>/dev/null ||
  fail "no picture after 60 s: $(cat "$scratch/run.log" "$scratch/viewer.log" 2>/dev/null)"
if grep -q "scenevu:" "$scratch/run.log" "$scratch/viewer.log"; then
  fail "the viewer complained: $(cat "$scratch/run.log" "$scratch/viewer.log")"
fi
signature="$(od -An -tx1 -N8 "$work/small.png" | tr -d ' \n')"
[ "$signature" = 89504e470d0a1a0a ] || fail "small.png is not a PNG file"
size="$(od -An -tu1 -j16 -N8 "$work/small.png" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}')"
[ "$size" = 1000x800 ] || fail "small.png is $size, expected 1000x800"

# Without its font the viewer still draws, and names the file and the package.
mkdir "$scratch/no-fonts"
SCENEVU_FONT_DIR="$scratch/no-fonts" "$prefix/bin/scenevu" --png "$scratch/no-font.png" \
  "$work/small.scn" >/dev/null 2>"$scratch/font.log" || fail "scenevu without font: $(cat "$scratch/font.log")"
grep -qF "$scratch/no-fonts/rowmans.jhf" "$scratch/font.log" || fail "font message without the path: $(cat "$scratch/font.log")"
grep -qF "hershey-fonts-data" "$scratch/font.log" || fail "font message without the package: $(cat "$scratch/font.log")"

# Manual pages: no groff warning; every option of --help documented.
for program in surfgram scenevu; do
  page="$prefix/share/man/man1/$program.1.gz"
  gzip -dc "$page" | groff -ww -man -Tutf8 >/dev/null 2>"$scratch/groff.log" ||
    fail "groff failed on $program.1: $(cat "$scratch/groff.log")"
  [ ! -s "$scratch/groff.log" ] || fail "groff warns on $program.1: $(cat "$scratch/groff.log")"
  # Plain text, with every kind of hyphen as '-'.
  gzip -dc "$page" | groff -man -Tutf8 -P-cbou 2>/dev/null | sed 's/\xe2\x80\x90/-/g; s/\xe2\x88\x92/-/g' \
    >"$scratch/$program.txt"
  "$prefix/bin/$program" --help >"$scratch/help.txt" || true
  options="$(grep -oE '^[[:space:]]+-[-A-Za-z0-9_]+(, -[-A-Za-z0-9_]+)*' "$scratch/help.txt" | tr ',' '\n' | tr -d ' \t')"
  [ -n "$options" ] || fail "no options found in $program --help"
  for option in $options; do
    # The option heads an item of its own: the tag line of a paragraph,
    # alone or after other spellings ("-h, -help, --help").
    grep -qE -- "^ {7}(-[^ ,]+( [^ ,]+)?, )*$option([ ,]|$)" "$scratch/$program.txt" ||
      fail "$program.1 has no item for $option"
  done
done
if [ "$python_module" = 1 ]; then
  modules=("$prefix"/lib/python3*/*-packages/surfgram/_surfgram*.so)
  [ -f "${modules[0]}" ] || fail "the Python module is not installed under $prefix/lib"
  # A sanitized module loads only into a sanitized process: its import is
  # tested by the Python tests of that build.
  if [ "$sanitized" != 1 ]; then
    site="$(dirname "$(dirname "${modules[0]}")")"
    (cd "$work" && "${clean_env[@]}" "PYTHONPATH=$site" /usr/bin/python3 -c \
      'import surfgram; surfgram.plot([[1, 2, 3], [4, 5, 6]]).save("from-python.png")' >"$scratch/python.log" 2>&1) ||
      fail "the installed Python module failed: $(cat "$scratch/python.log")"
    [ "$(od -An -tx1 -N8 "$work/from-python.png" | tr -d ' \n')" = 89504e470d0a1a0a ] ||
      fail "the installed Python module wrote no PNG file"
  fi
fi
echo "installed, ran, rendered and checked in $prefix"
