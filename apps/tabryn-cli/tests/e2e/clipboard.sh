# The clipboard commands through `run --cmd`: copy, several ranges, a refused cut, repeated and
# transposed pastes, the move of a cut, an operation, a text paste with recorded numbers and the
# format painter.
. "$(dirname "$0")/lib.sh"

# expect_line <what> <a line OUT must hold>
expect_line() {
  case "$OUT" in *"$2"*) ;; *) fail "$1"; printf -- '--- wanted a line with\n%s\n--- output\n%s\n' "$2" "$OUT" >&2 ;; esac
}

cli run --cmd 'range.setValues={"range":"B2","values":[[1,2],[3,4]]}' --cmd 'edit.copy={"range":"B2:C3"}'
expect_rc 0
expect_line "copy" '{"command":"edit.copy","result":{"range":"B2:C3","text":"1\t2\n3\t4\n"}}'

cli run --cmd 'range.setValues={"range":"A1","values":[[1,0,7],[2,0,8],[3,0,9]]}' \
  --cmd 'edit.copy={"range":"A1:A3,C1:C3"}' --cmd 'edit.cut={"range":"A1:A2,C1:C2"}'
expect_rc 1
expect_line "several ranges" '{"command":"edit.copy","result":{"range":"A1:B3","text":"1\t7\n2\t8\n3\t9\n"}}'
expect_eq "cut of two ranges" "$ERR" \
  $'tabryn-cli: step 3 (--cmd, edit.cut): This action won\'t work on multiple selections.\n'

cli run --quiet --cmd 'range.setValues={"range":"A1","values":[[1,2],[3,4]]}' --cmd 'edit.copy={"range":"A1:B2"}' \
  --cmd 'edit.paste={"text":"x\tx\tx\tx\nx\nx\nx\n","at":"D1"}' --cmd 'edit.paste={}' --csv --print D1:G4
expect_rc 0
expect_eq "four blocks" "$OUT" $'1,2,1,2\n3,4,3,4\n1,2,1,2\n3,4,3,4\n'

cli run --quiet --cmd 'range.setValues={"range":"A1","values":[["a","=B2","c"]]}' --cmd 'edit.copy={"range":"A1:C1"}' \
  --cmd 'edit.pasteSpecial={"at":"E1","transpose":true}' --formulas --csv --print E1:E3
expect_rc 0
expect_eq "transposed formula" "$OUT" $'a\n=E3\nc\n'

move=(--cmd 'range.setValues={"range":"A1","values":[[1],[2],[3]]}' --cmd 'cell.set={"cell":"C1","input":"=SUM(A1:A3)"}'
  --cmd 'edit.cut={"range":"A1:A3"}' --cmd 'edit.paste={"at":"A2"}')
cli run --quiet "${move[@]}" --formulas --csv --print A1:C4
expect_rc 0
expect_eq "moved cells" "$OUT" $',,=SUM(A2:A4)\n1,,\n2,,\n3,,\n'
cli run --quiet "${move[@]}" --cmd 'edit.pasteSpecial={}'
expect_rc 1
case "$ERR" in *"edit.pasteSpecial"*"the clipboard is empty"*) ;; *) fail "clipboard emptied: $ERR" ;; esac

cli run --quiet --cmd 'range.setValues={"range":"A1","values":[[10,null,3]]}' --cmd 'cell.set={"cell":"B1","input":"=A5"}' \
  --cmd 'edit.copy={"range":"C1"}' --cmd 'edit.pasteSpecial={"at":"A1","what":"values","operation":"add"}' \
  --cmd 'edit.pasteSpecial={"at":"B1","what":"values","operation":"multiply"}' --formulas --csv --print A1:B1
expect_rc 0
expect_eq "operations" "$OUT" $'13,=(A5)*3\n'

cli run --cmd 'edit.paste={"text":"1\t2","at":"C3"}' \
  --cmd 'edit.paste={"text":"1,234 kg\n","html":"<table><tr><td x:num=\"1234\">1,234 kg</td></tr></table>","at":"A1"}' \
  --cmd 'cell.get={"cell":"A1"}'
expect_rc 0
expect_line "text paste" '{"command":"edit.paste","result":{"cols":2,"rows":1}}'
expect_line "recorded number" '"num_fmt":"#,##0\" kg\""'
expect_line "recorded number" '"text":"1,234 kg","type":"number","value":1234.0}}'

# A text paste selects what it wrote: A1:A2 is the selection the painter picks up.
paint=(--cmd 'range.setValues={"range":"C1","values":[[1],[2],[3],[4]]}' --cmd 'edit.paste={"text":"5%\n$3\n","at":"A1"}'
  --cmd 'edit.formatPainter={}' --cmd 'edit.formatPainter={"apply":"C1:C4"}')
cli run --quiet "${paint[@]}" --csv --print C1:C4
expect_rc 0
expect_eq "painted formats tile" "$OUT" $'100%\n$2\n300%\n$4\n'
cli run --quiet "${paint[@]}" --cmd 'edit.formatPainter={"apply":"C1:C4"}'
expect_rc 1
case "$ERR" in *"Pick up a format first."*) ;; *) fail "second paint: $ERR" ;; esac
finish
