# An XLSX opened, edited and saved as XLSX, then opened again: values, formulas, styles, column
# widths, frozen panes, the hidden sheet, the table and the defined names all come back. The whole
# workbook is compared with the one the same edits give when saved as JSON.
. "$(dirname "$0")/lib.sh"

EDITS=(--cmd 'cell.set={"cell":"A2","input":"Pencils"}' --cmd 'cell.set={"cell":"B5","input":"=SUM(B2:B4)"}')

cli run --in "$DATA/book.xlsx" --quiet "${EDITS[@]}" --out out.xlsx
expect_rc 0
case "$ERR" in *"wrote out.xlsx ("*) ;; *) fail "run stderr: $ERR" ;; esac

cli cat out.xlsx
expect_rc 0
expect_eq "cat" "$OUT" $'Item     Qty  Price  Total    20.0%\nPencils    3   1.50   4.50\nPaper     10   0.25   2.50\nInk        2   7.00  14.00\nSum       15         25.20\n'
expect_eq "no import report" "$ERR" ""

cli cat out.xlsx --formulas --range B5:D5
expect_eq "formulas" "$OUT" $'=SUM(B2:B4)    =SUM(D2:D4)*(1+Rate)\n'

cli cat out.xlsx --sheet Notes
expect_eq "hidden sheet" "$OUT" $'45306.5  TRUE  #N/A  3\n'

cli info out.xlsx
expect_eq "info" "$OUT" $'out.xlsx\n* Sales: used A1:F5, 20 cells\n    table Orders A1:D4 (TableStyleMedium2)\n  Notes (Hidden): used A1:D1, 4 cells\nnames:\n  Rate =Sales!$F$1\n'

cli run --in out.xlsx --cmd 'cell.get={"cell":"A1"}' --cmd 'cell.get={"cell":"C3"}'
case "$OUT" in
  *'"font":{"bold":true,'*'"num_fmt":"#,##0.00"'*) ;;
  *) fail "styles: $OUT" ;;
esac

cli run --in "$DATA/book.xlsx" --quiet "${EDITS[@]}" --out want.json
expect_rc 0
cli convert out.xlsx got.json
expect_rc 0
grep -q '"size": 103.0' got.json || fail "column width missing"
grep -q '"freeze": \[' got.json || fail "frozen pane missing"
grep -q '"name": "Orders"' got.json || fail "table missing"
expect_file "workbook model" got.json want.json
finish
