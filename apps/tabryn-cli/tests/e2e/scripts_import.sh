# Scripts, custom views, the function list and the text import through run: a saved script replayed,
# a recording, a custom view, the recently used functions, a CSV and a JSON import with one undo step,
# and the refusals users see.
. "$(dirname "$0")/lib.sh"

cli run --cmd 'automate.newScript={"name":"fill","commands":[{"command":"cell.set","params":{"cell":"A1","input":"5"}}]}' \
  --cmd 'automate.runScript={"name":"fill"}' --quiet --print A1
expect_rc 0
expect_eq "script run" "$OUT" $'5\n'

cli run --cmd 'automate.runScript={"name":"fill"}'
expect_rc 1
expect_eq "no such script" "$ERR" $'tabryn-cli: step 1 (--cmd, automate.runScript): invalid parameters for `automate.runScript`: no such script\n'

cli run --cmd 'automate.newScript={"name":"f","commands":[{"command":"file.save","params":{"path":"x.json"}}]}' \
  --cmd 'automate.runScript={"name":"f"}'
expect_rc 1
case "$ERR" in *'Step 1 (file.save) of the script uses the file `x.json`; run it with allowFiles: true to allow that.'*) ;;
  *) fail "file step: $ERR" ;; esac
[ ! -e x.json ] || fail "the refused step wrote its file"

cli run --cmd 'automate.recordActions={}' --cmd 'cell.set={"cell":"B2","input":"7"}' \
  --cmd 'automate.recordActions={"name":"r"}' --cmd 'automate.allScripts={}'
expect_rc 0
case "$OUT" in *'{"command":"automate.recordActions","result":{"recording":false,"saved":"r","steps":1}}'*'[{"name":"r","steps":1}]'*) ;;
  *) fail "recording: $OUT" ;; esac

cli run --cmd 'view.customViews={"save":"v1"}'
expect_rc 0
expect_eq "custom view" "$OUT" $'{"command":"view.customViews","result":{"v1":{"freeze":null,"selection":"A1","sheet":0,"zoom":100}}}\n'

cli run --cmd 'cell.set={"cell":"A1","input":"=SUM(A2:A3)"}' --cmd 'cell.set={"cell":"B1","input":"=ROUND(AVERAGE(A2:A3),2)"}' \
  --cmd 'cell.set={"cell":"C1","input":"=SUM(C2)"}' --cmd 'formulas.recentlyUsed={}'
expect_rc 0
case "$OUT" in *'{"command":"formulas.recentlyUsed","result":["SUM","ROUND","AVERAGE"]}'*) ;; *) fail "recently used: $OUT" ;; esac

cli run --cmd 'data.fromTextCsv={"text":"a,b\n1,2\n3,4"}' --cmd 'data.queriesConnections={}' --print 'Sheet2!A1:B3'
expect_rc 0
case "$OUT" in *'{"command":"data.fromTextCsv","result":{"cols":2,"rows":3,"sheet":"Sheet2"}}'*'"range":"A1:B3"'*'a  b'*) ;;
  *) fail "CSV import: $OUT" ;; esac

cli run --cmd 'data.fromTextCsv={"text":"a,b\n1,2\n3,4"}' --cmd 'edit.undo={}' --cmd 'data.queriesConnections={}'
expect_rc 0
case "$OUT" in *'{"command":"data.queriesConnections","result":[]}'*) ;; *) fail "one undo removes the import: $OUT" ;; esac

cli run --cmd 'data.getData={"text":"[{\"b\":1,\"a\":2},{\"c\":true},5]"}' --quiet --print 'Sheet2!A1:C1'
expect_rc 0
case "$OUT" in 'a  b  c'*) ;; *) fail "JSON headers: $OUT" ;; esac
finish
