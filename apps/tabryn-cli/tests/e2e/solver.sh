# The solver through run: the Wyndor plant model by simplex (values, saved names, one undo step,
# reports), and the dialog request of a call without an objective; both commands over MCP.
. "$(dirname "$0")/lib.sh"

setup=(--cmd 'cell.set={"cell":"B1","input":"0"}' --cmd 'cell.set={"cell":"B2","input":"0"}'
       --cmd 'cell.set={"cell":"B3","input":"=3*B1+5*B2"}' --cmd 'cell.set={"cell":"B4","input":"=2*B2"}'
       --cmd 'cell.set={"cell":"B5","input":"=3*B1+2*B2"}')
model='"objective":"B3","variables":"B1:B2","constraints":["B1 <= 4","B4 <= 12","B5 <= 18"],"method":"simplex"'

cli run "${setup[@]}" --cmd "data.solver={$model}" --quiet --print B1:B3
expect_rc 0
expect_eq "solution kept" "$OUT" $' 2\n 6\n36\n'

cli run "${setup[@]}" --cmd "data.solver={$model}"
expect_rc 0
expect_eq "solver result" "$(printf '%s' "$OUT" | sed -n 6p)" \
  '{"command":"data.solver","result":{"changed":true,"evaluations":4,"message":"Solver found an optimal solution. All constraints are satisfied.","model":{"constraints":["B1 <= 4","B4 <= 12","B5 <= 18"],"goal":"max","method":"simplex","nonNegative":true,"objective":"Sheet1!B3","value":0.0,"variables":"B1:B2"},"objective":36.0,"original":{"B1":0.0,"B2":0.0},"status":"optimal","values":{"B1":2.0,"B2":6.0}}}'

cli run "${setup[@]}" --cmd "data.solver={$model}" --cmd 'document.inspect={}'
case "$OUT" in *'"names":[{"name":"solver_opt","refersTo":"=Sheet1!$B$3","scope":0},{"name":"solver_typ","refersTo":"=1","scope":0},{"name":"solver_val","refersTo":"=0","scope":0},{"name":"solver_adj","refersTo":"=Sheet1!$B$1:$B$2","scope":0}'*'{"name":"solver_num","refersTo":"=3","scope":0},{"name":"solver_neg","refersTo":"=1","scope":0},{"name":"solver_eng","refersTo":"=2","scope":0}'*) ;;
  *) fail "saved model names: $OUT" ;; esac

cli run "${setup[@]}" --cmd "data.solver={$model}" --cmd 'edit.undo' --cmd 'document.inspect={}' --print B1:B2
expect_rc 0
case "$OUT" in *'"names":[]'*) ;; *) fail "undo keeps names: $OUT" ;; esac
case "$OUT" in *$'0\n0\n') ;; *) fail "undo keeps values: $OUT" ;; esac

cli run "${setup[@]}" --cmd "data.solver={$model,\"reports\":[\"answer\",\"limits\"]}" --quiet --print "'Answer Report 1'!A1:A5"
expect_rc 0
expect_eq "answer report" "$OUT" $'Tabryn Answer Report\nWorksheet: Sheet1\n\nResult: Solver found an optimal solution. All constraints are satisfied.\nEngine: Simplex LP\n'

cli run "${setup[@]}" --cmd 'data.solver={}'
expect_rc 0
expect_eq "dialog request" "$(printf '%s' "$OUT" | sed -n 6p)" '{"command":"data.solver","result":{"model":null}}'

printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}' \
  '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"execute_command","arguments":{"command":"cell.set","params":{"cell":"B3","input":"=2*B1"}}}}' \
  '{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"execute_command","arguments":{"command":"data.solver","params":{"objective":"B3","variables":"B1","constraints":["B1 <= 4"],"method":"simplex"}}}}' \
  '{"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"execute_command","arguments":{"command":"data.solverReport","params":{"reports":["answer"]}}}}' \
  > mcp.in
cli mcp < mcp.in
expect_rc 0
case "$OUT" in *'\"status\": \"optimal\"'*'\"B1\": 4.0'*) ;; *) fail "solver over MCP: $OUT" ;; esac
case "$OUT" in *'\"sheets\": [\n    \"Answer Report 1\"\n  ]'*) ;; *) fail "report over MCP: $OUT" ;; esac
finish
