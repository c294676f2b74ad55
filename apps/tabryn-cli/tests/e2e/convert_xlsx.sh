# convert and run --out to XLSX: a package that starts as a ZIP archive, the same bytes every time,
# the macro-enabled kind by extension, and a package that reads back and saves to the same bytes.
. "$(dirname "$0")/lib.sh"

cli run --cmd 'cell.set={"cell":"A1","input":"hello"}' --cmd 'cell.set={"cell":"B2","input":"=SEQUENCE(3)"}' --out a.json
expect_rc 0

# A second sheet: the workbook's one sheet object repeated under the name "Data".
awk '
/^  "sheets": \[$/ { print; inside = 1; next }
inside && /^  \],?$/ {
  printf "%s", body; print "    },"
  sub(/"name": "Sheet1"/, "\"name\": \"Data\"", body); printf "%s", body; print "    }"
  print; inside = 0; next
}
inside && /^    }$/ { next }
inside { body = body $0 "\n"; next }
{ print }' a.json > two.json

cli convert two.json two.xlsx
expect_rc 0
case "$ERR" in "wrote two.xlsx ("*" bytes)"$'\n') ;; *) fail "convert stderr: $ERR" ;; esac
expect_eq "zip signature" "$(head -c 4 two.xlsx | od -An -c | tr -s ' ')" " P K 003 004"
cp two.xlsx first.xlsx
cli convert two.json two.xlsx
cmp -s two.xlsx first.xlsx || fail "saving twice gave different bytes"

cli run --in two.json --out macro.xlsm
expect_rc 0
[ -s macro.xlsm ] || fail "macro.xlsm not written"
cmp -s macro.xlsm two.xlsx && fail "the macro-enabled package equals the plain one"

# Read back: the same sheets and cells, and the opened package saves to the same bytes again.
cli info two.xlsx
expect_rc 0
expect_eq "info of the package" "$OUT" $'two.xlsx\n* Sheet1: used A1:B4, 2 cells\n  Data: used A1:B4, 2 cells\n'
cli convert two.xlsx again.xlsx
expect_rc 0
cmp -s again.xlsx two.xlsx || fail "the package read back saved to other bytes"
finish
