# cat: alignment of the text table, formulas, CSV quoting, ranges and sheet errors.
. "$(dirname "$0")/lib.sh"

cli run --quiet --out t.json --cmd 'range.setValues={"range":"A1:C4","values":[["name","qty","price"],["x",1,2.5],["longer\nname",22,"=B3*2"],["a, \"q\"",null,"9"]]}'
expect_rc 0

cli cat t.json;                    expect_rc 0; printf '%s' "$OUT" > table.txt
expect_file "cat table" table.txt "$DATA/cat_table.txt"
cli cat t.json --formulas;         expect_rc 0; printf '%s' "$OUT" > formulas.txt
expect_file "cat --formulas" formulas.txt "$DATA/cat_formulas.txt"
cli cat t.json --csv;              expect_rc 0; printf '%s' "$OUT" > table.csv
expect_file "cat --csv" table.csv "$DATA/cat_table.csv"
cli cat t.json --range B2:C3;      expect_rc 0; expect_eq "cat range" "$OUT" $' 1  2.5\n22   44\n'
cli cat t.json --range A5:B6;      expect_rc 0; expect_eq "rows past the data" "$OUT" $'\n\n'
cli cat t.json --sheet 0;          expect_rc 1; [ -z "$OUT" ] || fail "cat --sheet 0 printed"
cli cat t.json --sheet sheet1 --range=A1; expect_rc 0; expect_eq "sheet by name" "$OUT" $'name\n'
cli cat;                           expect_rc 1; expect_eq "missing file" "${ERR%%$'\n'*}" "tabryn-cli: missing <file>"
cli cat nothing-here.json;         expect_rc 1
finish
