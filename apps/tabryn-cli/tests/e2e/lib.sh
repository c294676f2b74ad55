# Shared helpers of the end-to-end checks. Each check is run as: bash <check>.sh <tabryn-cli> <data dir>.
set -u
CLI="$1"
DATA="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
FAILURES=0

# Runs the program; fills OUT, ERR and RC.
cli() {
  "$CLI" "$@" >"$WORK/.out" 2>"$WORK/.err"
  RC=$?
  OUT="$(cat "$WORK/.out"; printf x)"; OUT="${OUT%x}"
  ERR="$(cat "$WORK/.err"; printf x)"; ERR="${ERR%x}"
}

fail() {
  printf 'FAIL: %s\n' "$1" >&2
  FAILURES=$((FAILURES + 1))
}

# expect_eq <what> <actual> <expected>
expect_eq() {
  if [ "$2" != "$3" ]; then
    fail "$1"
    printf -- '--- expected\n%s\n--- actual\n%s\n' "$3" "$2" >&2
  fi
}

expect_rc() { [ "$RC" = "$1" ] || fail "exit code $RC, expected $1 (stderr: $ERR)"; }

# expect_file <what> <actual file> <golden file>
expect_file() {
  if ! cmp -s "$2" "$3"; then
    fail "$1"
    diff "$3" "$2" >&2 || true
  fi
}

finish() {
  [ "$FAILURES" = 0 ] || exit 1
  exit 0
}
