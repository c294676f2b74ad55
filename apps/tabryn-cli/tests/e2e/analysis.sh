# The analysis tool pack through run: the worked cases of histogram, moving average, exponential
# smoothing, rank and percentile and regression, the tool list, and a tool over MCP.
. "$(dirname "$0")/lib.sh"

ten=()
for i in 1 2 3 4 5 6 7 8 9 10; do ten+=(--cmd "cell.set={\"cell\":\"A$i\",\"input\":\"$i\"}"); done

cli run "${ten[@]}" --cmd 'data.analysisToolPak={"tool":"histogram","range":"A1:A10"}' --quiet --print 'Sheet2!A1:B6'
expect_rc 0
expect_eq "histogram" "$OUT" $'Bin   Frequency\n   1          1\n   4          3\n   7          3\n  10          3\nMore          0\n'

cli run "${ten[@]:0:10}" --cmd 'data.analysisToolPak={"tool":"movingAverage","range":"A1:A5"}' --quiet --print 'Sheet2!A1:A5'
expect_rc 0
expect_eq "moving average" "$OUT" $'#N/A\n#N/A\n   2\n   3\n   4\n'

cli run --cmd 'cell.set={"cell":"A1","input":"10"}' --cmd 'cell.set={"cell":"A2","input":"20"}' \
  --cmd 'cell.set={"cell":"A3","input":"30"}' --cmd 'data.analysisToolPak={"tool":"exponentialSmoothing","range":"A1:A3"}' \
  --quiet --print 'Sheet2!A1:A3'
expect_rc 0
expect_eq "exponential smoothing" "$OUT" $'#N/A\n  10\n  17\n'

cli run --cmd 'cell.set={"cell":"A1","input":"7"}' --cmd 'cell.set={"cell":"A2","input":"5"}' \
  --cmd 'cell.set={"cell":"A4","input":"7"}' --cmd 'cell.set={"cell":"A5","input":"2"}' \
  --cmd 'data.analysisToolPak={"tool":"Rank and Percentile","range":"A1:A5"}' --quiet --print 'Sheet2!A1:D5'
expect_rc 0
expect_eq "rank and percentile" "$OUT" $'Point  Column1  Rank  Percent\n    1        7     1   66.60%\n    4        7     1   66.60%\n    2        5     3   33.30%\n    5        2     4    0.00%\n'

xy=(--cmd 'cell.set={"cell":"A1","input":"2"}' --cmd 'cell.set={"cell":"A2","input":"4"}' --cmd 'cell.set={"cell":"A3","input":"6"}'
    --cmd 'cell.set={"cell":"B1","input":"1"}' --cmd 'cell.set={"cell":"B2","input":"2"}' --cmd 'cell.set={"cell":"B3","input":"3"}')
cli run "${xy[@]}" --cmd 'data.analysisToolPak={"tool":"regression","inputY":"A1:A3","inputX":"B1:B3"}' --quiet \
  --print 'Sheet2!A5:B5' --print 'Sheet2!E12:F12' --print 'Sheet2!B17:B18'
expect_rc 0
expect_eq "regression" "$OUT" $'R Square  1\n#DIV/0!  #DIV/0!\n0\n2\n'

cli run --cmd 'data.analysisToolPak={}'
expect_rc 0
case "$OUT" in *'{"command":"data.analysisToolPak","result":{"tools":[{"id":"anovaSingle","label":"Anova: Single Factor"},'*) ;;
  *) fail "tool list: $OUT" ;; esac

cli run --cmd 'data.analysisToolPak={"tool":"ztest"}'
expect_rc 1
case "$ERR" in *'invalid parameters for `data.analysisToolPak`: unknown tool `ztest`'*) ;; *) fail "unknown tool: $ERR" ;; esac

printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}' \
  '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"execute_command","arguments":{"command":"cell.set","params":{"cell":"A1","input":"1"}}}}' \
  '{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"execute_command","arguments":{"command":"cell.set","params":{"cell":"A2","input":"3"}}}}' \
  '{"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"execute_command","arguments":{"command":"data.analysisToolPak","params":{"tool":"descriptive","range":"A1:A2"}}}}' \
  > mcp.in
cli mcp < mcp.in
expect_rc 0
case "$OUT" in *'\"range\": \"A1:B15\"'*'\"sheet\": \"Sheet2\"'*) ;; *) fail "tool over MCP: $OUT" ;; esac
finish
