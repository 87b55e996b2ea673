#!/usr/bin/env bash
# cpack -G DEB into a temporary folder: the package's files against the
# expected list, its control fields, no reference to the build, and the
# login-shell script setting SCENEVU_CMD only when it is unset.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR SANITIZED(0|1)
set -euo pipefail
build="$(cd "$1" && pwd)"
source="$(cd "$2" && pwd)"
sanitized="${3:-0}"
. "$source/tests/install/common.sh"
make_scratch

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.log")"
debs=("$scratch"/out/surfgram_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one surfgram_*.deb: ${debs[*]}"
deb="${debs[0]}"

# The files, folders left out (dpkg owns no folder alone that it shares).
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort >"$scratch/contents.txt"
sort "$source/tests/install/deb_contents.txt" | diff -u - "$scratch/contents.txt" ||
  fail "the package's files differ from tests/install/deb_contents.txt (- expected, + packaged)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = surfgram ] || fail "Package: $(field Package)"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
depends="$(field Depends)"
for dependency in hershey-fonts-data libc6 libstdc++6 libpng16-16 libglfw3 libegl1; do
  grep -qxF "$dependency" <<<"$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')" ||
    fail "Depends lacks $dependency: $depends"
done
# The GDAL library, under the name of this release of Debian (libgdal32, ...).
grep -qE '(^|, )libgdal[0-9]+( |,|$)' <<<"$depends" || fail "Depends lacks the GDAL library: $depends"
description="$(field Description)"
[[ "${description%%$'\n'*}" == *"3D plots"* ]] || fail "Description: $(field Description)"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description: $(field Description)"

dpkg-deb -x "$deb" "$scratch/root"
check_no_build_paths "$scratch/root" "$build" "$source" "$sanitized"

profile="$scratch/root/etc/profile.d/surfgram.sh"
check_profile() {
  local given="$1" expected="$2" got
  got="$(env -i "$given" sh -c '. "$1"; printf %s "$SCENEVU_CMD"' sh "$profile")"
  [ "$got" = "$expected" ] || fail "profile script with $given: SCENEVU_CMD='$got', expected '$expected'"
}
check_profile "SCENEVU_CMD=my-viewer --samples 8" "my-viewer --samples 8"
check_profile "SCENEVU_CMD=" scenevu
check_profile "UNRELATED=1" scenevu
exported="$(env -i sh -c '. "$1"; sh -c "printf %s \"\$SCENEVU_CMD\""' sh "$profile")"
[ "$exported" = scenevu ] || fail "the profile script does not export SCENEVU_CMD"
echo "package $(basename "$deb") checked"
