# The entry: usage, version, unknown words, listings and a reader that stops early.
. "$(dirname "$0")/lib.sh"
set -o pipefail

cli;            expect_rc 1; expect_eq "no arguments" "${ERR%%$'\n'*}" "tabryn-cli: usage:"
cli help;       expect_rc 0; expect_eq "help" "${OUT%%$'\n'*}" "usage:"
cli --version;  expect_rc 0; expect_eq "version" "$OUT" $'mvsheet-cli 0.7.1\n'
cli Info a;     expect_rc 1; expect_eq "unknown word" "${ERR%%$'\n'*}" "tabryn-cli: unknown subcommand \`Info\`"
cli --json info a; expect_rc 1
cli check x.xlsx;  expect_rc 1

"$CLI" commands 2>/dev/null | head -1 >/dev/null || fail "commands | head -1 did not exit 0"
"$CLI" functions 2>/dev/null | head -1 >/dev/null || fail "functions | head -1 did not exit 0"

cli commands --search bold
case "$ERR" in *" commands"$'\n') ;; *) fail "commands count line: $ERR" ;; esac
cli commands --search zzz; expect_rc 0; expect_eq "no command" "$OUT$ERR" $'0 commands\n'
cli commands SAVE; A="$OUT"; cli commands --search save; expect_eq "search forms" "$OUT" "$A"
cli commands x --search save; expect_eq "--search wins" "$OUT" "$A"
cli commands --json --search file.save; expect_rc 0
case "$OUT" in "["$'\n'"  {"$'\n'"    \"id\": \"file.save\","*) ;; *) fail "commands json: $OUT" ;; esac
# Declared parameters: a third line under the synopsis, and a list in the JSON.
cli commands --search range.setvalues; expect_rc 0
case "$OUT" in *$'\n'"                   parameters: range?: range = the selection (its top-left cell), values: array (array of rows), "*) ;; *) fail "parameters line: $OUT" ;; esac
cli commands --json --search formulas.evaluate; expect_rc 0
case "$OUT" in *'"name": "formula",'*'"required": true'*) ;; *) fail "parameters json: $OUT" ;; esac
cli functions --json --search zzzzzz; expect_rc 0; expect_eq "no function" "$OUT" $'[]\n'
cli functions --search zzzzzz; expect_eq "no function text" "$OUT$ERR" $'0 functions\n'
# The list is in name order, so DEVSQ (whose description mentions sums) comes before SUM.
cli functions sum; expect_rc 0
expect_eq "name order" "${OUT%%$'\n'*}" "DEVSQ(number1, [number2], ...)"
cli functions sumifs; expect_rc 0
expect_eq "SUMIFS first" "${OUT%%$'\n'*}" "SUMIFS(sum_range, criteria_range1, criteria1, ...)"
finish
