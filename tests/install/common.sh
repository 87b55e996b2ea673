# Helpers shared by the install tests (sourced).

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A fresh folder, removed when the test ends.
make_scratch() {
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/surfgram-install.XXXXXX")"
  trap 'rm -rf "$scratch"' EXIT
}

# Fails when a file under $1 names the build or the source folder: the
# installed programs must work without either.
check_no_build_paths() {
  local root="$1" build="$2" source="$3" hits
  hits="$(grep -rlaF -e "$build" -e "$source" "$root" || true)"
  [ -z "$hits" ] || fail "installed files refer to the build or source folder: $hits"
}
