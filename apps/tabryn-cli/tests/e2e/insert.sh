# Tables and charts through `run --cmd`: creation, totals row, rename, info lines, chart insert,
# switch, properties, recommendations, refusals and the saved files.
. "$(dirname "$0")/lib.sh"

cli commands; expect_rc 0
ids="$(printf '%s' "$OUT" | grep -oE '^(insert\.[A-Za-z]+|home\.(formatAsTable|conditionalFormat|clearRules|manageRules)|table\.[A-Za-z]+|chart\.[A-Za-z]+|shape\.setText|object\.[A-Za-z]+|link\.open|review\.(newNote|newComment|replyComment|resolveComment|deleteComment|showNote)) ' | tr -d ' ' | tr '\n' ' ')"
expect_eq "command order" "$ids" "insert.table home.formatAsTable table.totalRow table.bandedRows table.bandedColumns table.headerRow table.firstColumn table.lastColumn table.style table.rename table.convertToRange table.totalFunction insert.chart insert.recommendedCharts insert.chartRecommendations chart.set chart.switchRowColumn chart.delete insert.sparkline insert.picture insert.shape insert.icons insert.textBox shape.setText object.delete object.move object.setAnchorMode insert.link link.open review.newNote review.newComment review.replyComment review.resolveComment review.deleteComment review.showNote insert.symbol home.conditionalFormat home.clearRules home.manageRules chart.addElement chart.quickLayout chart.changeColors chart.selectData chart.changeType chart.move chart.formatSelection chart.shapeFill chart.shapeOutline table.resize table.removeDuplicates insert.checkbox insert.pivotTable insert.recommendedPivotTables table.summarizePivot insert.pivotChart insert.slicer table.insertSlicer "
case "$OUT" in *'insert.table                   Table (Insert > Tables) [Cmd+T]'*) ;; *) fail "insert.table listing" ;; esac

headers='range.setValues={"range":"A1:D3","values":[["Sales","sales","Sales2",null],[1,2,3,4],[5,6,7,8]]}'
cli run --out t.json --cmd "$headers" --cmd 'cell.set={"cell":"F1","input":"=SUM(Table1[Sales])"}' \
  --cmd 'insert.table={"range":"A1:D3","header":true}' --cmd 'selection.set={"range":"A2"}' --cmd 'table.totalRow' \
  --cmd 'table.totalFunction={"column":"Sales","function":"count"}'
expect_rc 0
case "$OUT" in *'{"command":"insert.table","result":{"range":"A1:D3","table":"Table1"}}'*) ;; *) fail "insert.table reply: $OUT" ;; esac
cli cat t.json --formulas --range A1:D4
expect_eq "headers and totals" "$(printf '%s' "$OUT" | tr -s ' ')" $'Sales sales2 Sales22 Column4\n1 2 3 4\n5 6 7 8\n=SUBTOTAL(103,Table1[Sales]) =SUBTOTAL(109,Table1[Column4])'
cli run --quiet --in t.json --out r.json --cmd 'table.rename={"table":"Table1","name":"Revenue"}'; expect_rc 0
cli cat r.json --formulas --range F1; expect_eq "renamed reference" "$OUT" $'=SUM(Revenue[Sales])\n'
cli info r.json
case "$OUT" in *$'\n    table Revenue A1:D4 (TableStyleMedium2)\n'*) ;; *) fail "info table line: $OUT" ;; esac

month='range.setValues={"range":"A1:C4","values":[["Month","Sales","Cost"],["Jan",1,2],["Feb",3,4],["Mar",5,6]]}'
cli run --out c.json --cmd "$month" --cmd 'insert.chart={"range":"A1:C4"}'; expect_rc 0
case "$OUT" in *'{"command":"insert.chart","result":{"chart":1}}'*) ;; *) fail "insert.chart reply: $OUT" ;; esac
cli info c.json
case "$OUT" in *$'\n    chart ColumnClustered "Chart Title" at E1, 2 series\n'*) ;; *) fail "info chart line: $OUT" ;; esac
for text in '"name":"Sheet1!$B$1"' '"categories":"Sheet1!$A$2:$A$4"' '"values":"Sheet1!$B$2:$B$4"' '"width":480' \
  '"height":288' '"source":"Sheet1!A1:C4"'; do
  grep -q -F "$text" c.json || grep -q -F "$(printf '%s' "$text" | sed 's/:/: /')" c.json || fail "saved chart lacks $text"
done
cli run --quiet --in c.json --out c.xlsx; expect_rc 0
cli convert c.xlsx back.json; expect_rc 0
for text in 'Sheet1!$B$1' 'Sheet1!$A$2:$A$4' 'Sheet1!$B$2:$B$4'; do grep -q -F "$text" back.json || fail "xlsx lost $text"; done
cli info c.xlsx
case "$OUT" in *'chart ColumnClustered "Chart Title" at E1, 2 series'*) ;; *) fail "xlsx chart: $OUT" ;; esac

# A chart read back from the package has no stored source: switching derives it from the series.
cli run --quiet --in c.xlsx --out sx.json --cmd 'chart.switchRowColumn'; expect_rc 0
cli info sx.json
case "$OUT" in *'at E1, 3 series'*) ;; *) fail "switch after xlsx: $OUT" ;; esac
grep -q -F 'Sheet1!A1:C4' sx.json || fail "derived source not stored"

cli run --out p.json --cmd "$month" --cmd 'insert.chart={"range":"A1:B4","type":"pie"}'; expect_rc 0
cli info p.json
case "$OUT" in *'chart Pie "Sales" at D1, 1 series'*) ;; *) fail "pie title: $OUT" ;; esac
grep -q -F '"legend": "Right"' p.json || grep -q -F '"legend":"Right"' p.json || fail "pie legend"

cli run --quiet --in c.json --out s.json --cmd 'chart.switchRowColumn' --cmd 'chart.set={"legend":"Top","style":40,"width":5}'
expect_rc 0
cli info s.json
case "$OUT" in *'chart ColumnClustered "Chart Title" at E1, 3 series'*) ;; *) fail "switched: $OUT" ;; esac
tr -d ' \n' < s.json > s.flat
for text in '"legend":"Bottom"' '"style":16' '"width":20' '"by_rows":true'; do grep -q -F "$text" s.flat || fail "chart.set lacks $text"; done

cli run --cmd 'range.setValues={"range":"A1:A3","values":[[1],[2],[3]]}' --cmd 'insert.chartRecommendations={"range":"A1:A3"}'
expect_rc 0
case "$OUT" in *'"label":"Clustered Column"'*'"label":"Clustered Bar"'*'"label":"Pie"'*'"label":"Doughnut"'*'"label":"Line with Markers"'*) ;; *) fail "recommendations: $OUT" ;; esac

# Refusals, word for word.
refused() {
  local what="$1" message="$2"; shift 2
  cli run "$@"; expect_rc 1
  case "$ERR" in *"$message"*) ;; *) fail "$what: $ERR" ;; esac
}
refused overlap "A table can't overlap another table." --in t.json --cmd 'insert.table={"range":"B2:E9"}'
refused "bad name" "The name that you entered is not valid." --in t.json --cmd 'table.rename={"table":"Table1","name":"A1"}'
refused "too large" "range too large for a chart" --cmd 'insert.chart={"range":"A1:ALM1000"}'
refused "no data" "Select data for the chart first." --cmd 'insert.chartRecommendations={"range":"A1:B2"}'
refused "no chart" "no such chart" --cmd 'chart.delete'
finish
