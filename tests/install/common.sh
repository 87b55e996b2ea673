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

# Fails when a file under $1 names the build folder $2 or the source folder
# $3: the installed programs must work without either. Programs are checked
# without their debug sections (file names for the debugger, never opened at
# run time); with $4 = 1 (a sanitizer build, whose reports name the source
# files) programs are not checked at all.
check_no_build_paths() {
  local root="$1" build="$2" source="$3" sanitized="${4:-0}" file text hits=()
  while IFS= read -r -d '' file; do
    text="$file"
    if [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
      [ "$sanitized" = 1 ] && continue
      text="$(mktemp)"
      strip --strip-debug -o "$text" "$file"
    fi
    grep -qaF -e "$build" -e "$source" "$text" && hits+=("$file")
    [ "$text" = "$file" ] || rm -f "$text"
  done < <(find "$root" -type f -print0)
  [ ${#hits[@]} -eq 0 ] || fail "installed files refer to the build or source folder: ${hits[*]}"
}
