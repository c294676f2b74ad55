# info, cat and convert on CSV and TSV workbooks.
. "$(dirname "$0")/lib.sh"

printf 'name,qty\npen,3\nlonger name,22\n' > b.csv
printf 'a\tb\r\n1\t2\r\n' > c.tsv

cli cat b.csv
expect_rc 0
expect_eq "cat csv" "$OUT" $'name         qty\npen            3\nlonger name   22\n'

cli info b.csv
expect_rc 0
case "$OUT" in "b.csv"$'\n'"* "*": used A1:B3, 6 cells"$'\n') ;; *) fail "info csv: $OUT" ;; esac

cli convert b.csv b.tsv
expect_rc 0
expect_eq "csv to tsv" "$(cat b.tsv | od -An -c | tr -s ' \n' ' ')" \
  "$(printf 'name\tqty\r\npen\t3\r\nlonger name\t22\r\n' | od -An -c | tr -s ' \n' ' ')"

cli cat c.tsv --csv
expect_rc 0
expect_eq "cat tsv" "$OUT" $'a,b\n1,2\n'

cli run --in b.csv --cmd 'cell.set={"cell":"B2","input":"4"}' --print B2:B3 --quiet
expect_rc 0
expect_eq "run on csv" "$OUT" $' 4\n22\n'

cli eval '=SUM(B2:B3)' --in b.csv
expect_rc 0
expect_eq "eval on csv" "$OUT" $'25\n'
finish
