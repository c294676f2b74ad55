# convert and run --out to XLSX: a package that starts as a ZIP archive, the same bytes every time,
# the macro-enabled kind by extension, and workbooks whose sheet names the format cannot hold never
# reach the file (the JSON reader refuses them already; the writer's own refusals have unit tests).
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

sed 's/"name": "Sheet1"/"name": "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"/' two.json > long.json
cli convert long.json long.xlsx
expect_rc 1
expect_eq "long name" "$ERR" 'tabryn-cli: not a Tabryn JSON workbook: invalid length 32, expected a sheet name of 1 to 31 characters at line 4 column 48
'
[ -e long.xlsx ] && fail "a refused workbook was written"

sed -e 's/"name": "Data"/"name": "DATA"/' -e 's/"name": "Sheet1"/"name": "Data"/' two.json > dup.json
cli convert dup.json dup.xlsx
expect_rc 1
expect_eq "repeated name" "$ERR" 'tabryn-cli: not a Tabryn JSON workbook: invalid value: string "DATA", expected a sheet name no earlier sheet has at line 210 column 5
'
[ -e dup.xlsx ] && fail "a refused workbook was written"
finish
