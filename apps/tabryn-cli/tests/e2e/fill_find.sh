# Fill, selection, Go To, find, replace and flash fill through `run --cmd`.
. "$(dirname "$0")/lib.sh"

# Runs the commands, then prints the first column (or the given range) of the result.
filled() {
  local range="$1"; shift
  cli run --quiet --out f.json "$@"; expect_rc 0
  cli cat f.json --range "$range"; expect_rc 0
  printf '%s' "$OUT" | tr -s ' ' | sed 's/^ //' | tr '\n' ',' | sed 's/,$//'
}
set1() { printf 'range.setValues={"range":"%s","values":%s}' "$1" "$2"; }

expect_eq "autofill 1,2" "$(filled A1:A10 --cmd "$(set1 A1 '[[1],[2]]')" --cmd 'edit.autoFill={"source":"A1:A2","target":"A1:A10"}')" "1,2,3,4,5,6,7,8,9,10"
cli run --quiet --out t.json --cmd "$(set1 A1 '[[1],[2],[4]]')" --cmd 'edit.autoFill={"source":"A1:A3","target":"A1:A5"}'
cli run --in t.json --cmd 'cell.set={"cell":"B1","input":"=A4&\"|\"&A5"}'
case "$OUT" in *'"5.33333333333333|6.83333333333333"'*) ;; *) fail "fitted trend: $OUT" ;; esac
expect_eq "no float noise" "$(filled A3:A6 --cmd "$(set1 A1 '[[0.1],[0.3]]')" --cmd 'edit.autoFill={"source":"A1:A2","target":"A1:A6"}')" "0.5,0.7,0.9,1.1"
expect_eq "upwards" "$(filled A1:A4 --cmd "$(set1 A5 '[[1],[2],[3]]')" --cmd 'edit.autoFill={"source":"A5:A7","target":"A1:A7"}')" "-3,-2,-1,0"
expect_eq "weekdays" "$(filled A2:A8 --cmd "$(set1 A1 '[["Mon"]]')" --cmd 'edit.autoFill={"source":"A1","target":"A1:A8"}')" "Tue,Wed,Thu,Fri,Sat,Sun,Mon"
expect_eq "ordinals" "$(filled A11:A12 --cmd "$(set1 A1 '[["1st"]]')" --cmd 'edit.autoFill={"source":"A1","target":"A1:A22"}')" "11th,12th"
expect_eq "ordinals 21" "$(filled A21:A22 --cmd "$(set1 A1 '[["1st"]]')" --cmd 'edit.autoFill={"source":"A1","target":"A1:A22"}')" "21st,22nd"
expect_eq "zero padding" "$(filled A2 --cmd "$(set1 A1 '[["File007"]]')" --cmd 'edit.autoFill={"source":"A1","target":"A1:A2"}')" "File008"
expect_eq "alternate" "$(filled A2:A4 --cmd "$(set1 A1 '[[5]]')" --cmd 'edit.autoFill={"source":"A1","target":"A1:A4","mode":"alternate"}')" "6,7,8"
cli run --quiet --out t.json --cmd 'cell.set={"cell":"A1","input":"=B1+1"}' --cmd 'edit.fillDown={"range":"A1:A5"}'
cli cat t.json --formulas --range A2:A5; expect_eq "fill down" "$OUT" $'=B2+1\n=B3+1\n=B4+1\n=B5+1\n'
expect_eq "weekday series" "$(filled A2:A4 --cmd 'cell.set={"cell":"A1","input":"3/15/2024"}' --cmd 'edit.fillSeries={"range":"A1:A4","type":"date","dateUnit":"weekday","step":2}')" "3/19/2024,3/21/2024,3/25/2024"

cli run --cmd 'selection.set={"range":"A1:B2,D4"}'; expect_rc 0
expect_eq "selection.set" "$OUT" $'{"command":"selection.set","result":{"active":"D4","selection":"A1:B2,D4"}}\n'
cli run --cmd "$(set1 A1 '[[1],[2],[3]]')" --cmd 'cell.set={"cell":"B2","input":"x"}' --cmd 'selection.set={"range":"A1"}' --cmd 'edit.goToSpecial={"kind":"constants"}'
expect_eq "go to special" "${OUT##*$'\n'{}" '"command":"edit.goToSpecial","result":{"count":4,"selection":"A1:A3,B2"}}'$'\n'
cli run --quiet --out t.json --cmd 'cell.set={"cell":"B2","input":"abc"}' --cmd 'cell.set={"cell":"A3","input":"abc"}'
cli run --in t.json --cmd 'edit.find={"what":"abc"}'
expect_eq "find" "$OUT" $'{"command":"edit.find","result":{"cell":"B2","count":2,"sheet":0,"value":"abc"}}\n'
cli run --in t.json --cmd 'edit.find={"what":"abc","byColumns":true}'
expect_eq "find by columns" "$OUT" $'{"command":"edit.find","result":{"cell":"A3","count":2,"sheet":0,"value":"abc"}}\n'
cli run --cmd 'cell.set={"cell":"A1","input":"1,234"}' --cmd 'edit.find={"what":"1,234"}'; expect_rc 0
cli run --cmd 'cell.set={"cell":"A1","input":"1,234"}' --cmd 'edit.find={"what":"1234"}'; expect_rc 1
case "$ERR" in *"We couldn't find what you were looking for: 1234"*) ;; *) fail "find message: $ERR" ;; esac
cli run --out t.json --cmd 'cell.set={"cell":"A2","input":"=SUM(A1:A1)"}' --cmd 'cell.set={"cell":"B2","input":"Total A1"}' --cmd 'edit.replace={"what":"A1","with":"B1"}'
case "$OUT" in *'{"command":"edit.replace","result":{"replaced":2}}'*) ;; *) fail "replace result: $OUT" ;; esac
cli cat t.json --formulas --range A2:B2; expect_eq "replaced" "$OUT" $'=SUM(B1:B1)  Total B1\n'
cli run --cmd "$(set1 A1 '[["john smith","John Smith"],["mary jones"],["ann lee"],["zod ziroza"]]')" --cmd 'edit.flashFill={"range":"B2"}'
expect_eq "flash fill" "${OUT##*$'\n'{}" '"command":"edit.flashFill","result":{"filled":3}}'$'\n'
finish
