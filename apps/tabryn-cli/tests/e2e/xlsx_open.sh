# XLSX workbooks open: cat with recalculated formulas, info, convert to CSV, the import report as
# "Warning: " lines, and the sentence of a package that is no workbook.
. "$(dirname "$0")/lib.sh"

METADATA_WARNING='Warning: some cells have unsupported or missing value metadata; kept their scalar fallback (cell pictures may be missing)'

cli cat "$DATA/book.xlsx"
expect_rc 0
expect_eq "cat" "$OUT" $'Item   Qty  Price  Total    20.0%\nPens     3   1.50   4.50\nPaper   10   0.25   2.50\nInk      2   7.00  14.00\nSum                25.20\n'
expect_eq "import report" "$ERR" "$METADATA_WARNING"$'\n'

cli cat "$DATA/book.xlsx" --formulas --range D3:D5
expect_rc 0
expect_eq "shared and named formulas" "$OUT" $'=B3*C3\n=B4*C4\n=SUM(D2:D4)*(1+Rate)\n'

cli cat "$DATA/book.xlsx" --sheet Notes
expect_rc 0
expect_eq "date, boolean, error and kept value" "$OUT" $'45306.5  TRUE  #N/A  3\n'

cli info "$DATA/book.xlsx"
expect_rc 0
case "$OUT" in
  *"* Sales: used A1:F5, 19 cells"*"table Orders A1:D4"*"Notes (Hidden)"*"Rate =Sales!\$F\$1"*) ;;
  *) fail "info: $OUT" ;;
esac

cli convert "$DATA/book.xlsx" book.csv
expect_rc 0
expect_eq "book.csv" "$(head -c 25 book.csv)" "Item,Qty,Price,Total,,20."

printf 'PK\003\004' > broken.xlsx
cli cat broken.xlsx
expect_rc 1
case "$ERR" in
  "tabryn-cli: We can't open 'broken.xlsx': the file is not a valid zip package: "*) ;;
  *) fail "broken package: $ERR" ;;
esac
finish
