# run with a --cmd, a save and a print; convert of the saved workbook; info of both.
. "$(dirname "$0")/lib.sh"

cli run --cmd 'cell.set={"cell":"A1","input":"5"}' --out a.json --print used
expect_rc 0
expect_eq "run stdout" "$OUT" $'{"command":"cell.set","result":{"cell":"A1","value":"5"}}\n5\n'
case "$ERR" in "wrote a.json ("*" bytes)"$'\n') ;; *) fail "run stderr: $ERR" ;; esac
[ -s a.json ] || fail "a.json not written"

cli convert a.json a.csv
expect_rc 0
expect_eq "convert stdout" "$OUT" ""
expect_eq "convert stderr" "$ERR" $'wrote a.csv (3 bytes)\n'
expect_eq "a.csv" "$(od -An -c a.csv | tr -s ' ')" " 5 \r \n"

cli convert a.json a.pdf
expect_rc 1
expect_eq "unknown output" "$ERR" $'tabryn-cli: a.pdf: unknown output format (use .xlsx, .csv, .tsv, .json or .html)\n'
cli convert missing.json a.pdf
expect_eq "output checked first" "$ERR" $'tabryn-cli: a.pdf: unknown output format (use .xlsx, .csv, .tsv, .json or .html)\n'

cli info a.json
expect_rc 0
expect_eq "info" "$OUT" $'a.json\n* Sheet1: used A1, 1 cells\n'

cli run --quiet --cmd 'cell.set={"cell":"B2","input":"x"}' --out b.json
expect_rc 0
expect_eq "quiet run" "$OUT" ""
case "$ERR" in "wrote b.json ("*) ;; *) fail "quiet run still reports the save: $ERR" ;; esac

cli run --in a.json --sample sales
expect_rc 1; expect_eq "in and sample" "$ERR" $'tabryn-cli: give --in or --sample, not both\n'
cli run extra
expect_rc 1; expect_eq "positional" "$ERR" $'tabryn-cli: unexpected argument `extra`\n'
cli run
expect_rc 0; expect_eq "empty run" "$OUT$ERR" ""
finish
