# Files past the sheet's limits and sheets too large for one read: the import warnings, cat of more
# than 1,000,000 cells, and a standard error that holds no progress line when it is not a terminal.
. "$(dirname "$0")/lib.sh"

printf 'a,b\n1,2\n' > probe.csv
cli cat probe.csv
case "$ERR" in *"can't read delimited text"*) echo "delimited-text reader not in this build"; exit 77 ;; esac

# 1,048,576 blank lines fill the sheet cheaply; two rows with data lie past it.
{ head -c 1048576 /dev/zero | tr '\0' '\n'; printf 'x\ny\n'; } > tall.csv
# A row of 16,390 fields: the last six are past the last column.
{ printf 'first'; head -c 16389 /dev/zero | tr '\0' ','; printf 'last\n'; } > wide.csv

cli convert tall.csv out.csv
expect_rc 0
expect_eq "rows warning" "$ERR" $'Warning: rows past 1,048,576 were not read: 2\nwrote out.csv (0 bytes)\n'
cli cat wide.csv --range A1
expect_rc 0
expect_eq "columns warning" "$ERR" $'Warning: columns past 16,384 were not read: 6\n'
expect_eq "first field kept" "$OUT" $'first\n'

# 1,001 columns by 1,000 rows: over the single-read limit, printed in blocks.
awk 'BEGIN { for (r = 1; r <= 1000; r++) { line = r; for (c = 2; c <= 1001; c++) line = line "," (c % 10); print line } }' > big.csv
cli cat big.csv --csv
expect_rc 0
expect_eq "big csv stderr" "$ERR" ""
expect_eq "big csv lines" "$(printf '%s' "$OUT" | wc -l | tr -d ' ')" "1000"
expect_eq "big csv first line" "$(printf '%s' "$OUT" | head -n 1 | cut -d, -f1-4)" "1,2,3,4"
expect_eq "big csv last line" "$(printf '%s' "$OUT" | tail -n 1 | cut -d, -f1,1001)" "1000,1"
# The table's column widths cover every block: row 1000's first column is four wide, so row 1 is
# padded to it.
cli cat big.csv
expect_rc 0
expect_eq "big table first cells" "$(printf '%s' "$OUT" | head -n 1 | cut -c1-10)" "   1  2  3"
expect_eq "big table last cells" "$(printf '%s' "$OUT" | tail -n 1 | cut -c1-10)" "1000  2  3"
cli run --in big.csv --print A999:B1000 --quiet
expect_rc 0
expect_eq "run --print" "$OUT" $' 999  2\n1000  2\n'
finish
