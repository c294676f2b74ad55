# convert with drawings: a workbook holding a picture, a column chart, a funnel chart, a rectangle with
# two lines of text and two ink strokes is saved as XLSX and read back to the same JSON, object ids,
# anchors, references and ink points included; saving twice gives the same bytes.
. "$(dirname "$0")/lib.sh"

cli convert "$DATA/drawings.json" book.xlsx
expect_rc 0
case "$ERR" in "wrote book.xlsx ("*" bytes)"$'\n') ;; *) fail "convert stderr: $ERR" ;; esac
cli convert "$DATA/drawings.json" again.xlsx
cmp -s book.xlsx again.xlsx || fail "saving twice gave different bytes"

cli convert book.xlsx back.json
expect_rc 0
case "$ERR" in "wrote back.json ("*" bytes)"$'\n') ;; *) fail "read back with a report: $ERR" ;; esac
expect_file "drawings read back" back.json "$DATA/drawings.json"
finish
