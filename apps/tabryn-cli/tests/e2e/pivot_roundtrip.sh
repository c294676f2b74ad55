# A JSON workbook with two pivot tables (row, column and page fields, values with functions, names,
# show-as and number formats, hidden and collapsed items, layouts, totals, a calculated field and
# month and year grouping) saved as XLSX and converted back: the workbook is unchanged.
. "$(dirname "$0")/lib.sh"

cli convert "$DATA/pivot_book.json" out.xlsx
expect_rc 0
cli convert out.xlsx got.json
expect_rc 0
expect_eq "no import report" "$ERR" "wrote got.json (13949 bytes)"$'\n'
expect_file "workbook model" got.json "$DATA/pivot_book.json"
finish
