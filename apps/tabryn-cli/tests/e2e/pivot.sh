# PivotTables through `run --cmd`: the command rows, creating a report on a new sheet, a bound
# PivotChart, data in the way, value settings, refreshing everything and the refusals.
. "$(dirname "$0")/lib.sh"

cli commands; expect_rc 0
ids="$(printf '%s' "$OUT" | grep -A1000 '^data\.solverReport' | grep -oE '^[a-z]+\.[A-Za-z]+' | head -26 | tr '\n' ' ')"
expect_eq "pivot rows after data.solverReport" "$ids" "data.solverReport insert.pivotTable insert.recommendedPivotTables table.summarizePivot pivot.calculatedField insert.pivotChart pivot.fields pivot.fieldList pivot.list pivot.addField pivot.removeField pivot.moveField pivot.valueSettings pivot.filter pivot.sort pivot.group pivot.collapse pivot.layout pivot.grandTotals pivot.subtotals pivot.reportLayout pivot.style pivot.refresh data.refreshAll pivot.changeSource pivot.delete "
case "$OUT" in *'Refresh (PivotTable Analyze > Data) [Alt+F5]'*) ;; *) fail "pivot.refresh shortcut" ;; esac
case "$OUT" in *'Refresh All (Data > Queries & Connections) [Cmd+Alt+F5]'*) ;; *) fail "data.refreshAll shortcut" ;; esac

data='range.setValues={"range":"A1:C5","values":[["Region","Product","Sales"],["East","Apples",10],["West","Pears",20],["East","Pears",5],["North","Apples",7]]}'
cli run --out p.json --cmd "$data" --cmd 'insert.pivotTable={"source":"A1:C5","rows":["Region"],"values":["Sales"]}' \
  --cmd 'insert.pivotChart={}' --cmd 'cell.set={"cell":"C3","input":"x"}'
expect_rc 0
case "$OUT" in *'{"command":"insert.pivotTable","result":{"anchor":"A3","fields":["Region","Product","Sales"],"id":1,"name":"PivotTable1","range":"A3:B7","sheet":"Sheet2","source":"Sheet1!$A$1:$C$5"}}'*) ;; *) fail "insert.pivotTable reply: $OUT" ;; esac
case "$OUT" in *'{"command":"insert.pivotChart","result":{"chart":1,"pivot":"PivotTable1","series":1}}'*) ;; *) fail "insert.pivotChart reply: $OUT" ;; esac
cli cat p.json --sheet Sheet2 --range A3:B7 --csv
expect_eq "report" "$OUT" $'Row Labels,Sum of Sales\nEast,15\nNorth,7\nWest,20\nGrand Total,42\n'

cli run --in p.json --cmd 'pivot.addField={"field":"Product","area":"columns"}'; expect_rc 1
case "$ERR" in *"There's already data in Sheet2!C3. Do you want to replace it? (Run again with replace: true to overwrite.)"*) ;; *) fail "data in the way: $ERR" ;; esac
cli run --in p.json --out q.json --cmd 'pivot.addField={"field":"Product","area":"columns","replace":true}' \
  --cmd 'pivot.valueSettings={"func":"avg"}' --cmd 'data.refreshAll'
expect_rc 0
case "$OUT" in *'{"command":"data.refreshAll","result":{"errors":[],"refreshed":1}}'*) ;; *) fail "refreshAll reply: $OUT" ;; esac
cli cat q.json --sheet Sheet2 --range A3:D8 --csv
expect_eq "two-level report" "$OUT" $'Average of Sales,Column Labels,,\nRow Labels,Apples,Pears,Grand Total\nEast,10,5,7.5\nNorth,7,,7\nWest,,20,20\nGrand Total,8.5,12.5,10.5\n'

cli run --in q.json --cmd 'pivot.filter={"field":"Region","selected":[]}'; expect_rc 1
case "$ERR" in *"You must select at least one item."*) ;; *) fail "empty selection: $ERR" ;; esac
cli run --in q.json --cmd 'sheet.activate={"sheet":"Sheet1"}' --cmd 'pivot.refresh'; expect_rc 1
case "$ERR" in *'command `pivot` is not available right now: select a cell in a PivotTable (or pass `pivot`)'*) ;; *) fail "no PivotTable here: $ERR" ;; esac

finish
