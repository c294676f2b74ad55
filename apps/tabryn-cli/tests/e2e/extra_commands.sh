# Chart edits, arranging shapes and checkbox cells through `run --cmd`, and their refusals word for word.
. "$(dirname "$0")/lib.sh"

DATA_CMD='range.setValues={"range":"A1","values":[["m","a","b","c"],["x",1,2,3],["y",2,3,4],["z",5,1,2]]}'
cli run --out c.json --cmd "$DATA_CMD" --cmd 'insert.chart={"range":"A1:D4"}' \
  --cmd 'chart.addElement={"element":"trendline"}' --cmd 'chart.quickLayout={"layout":5}' \
  --cmd 'chart.changeColors={"colors":["#FF0000",5,"bad","00FF00"]}' \
  --cmd 'chart.selectData={"removeSeries":[0,0,5,-1,"1"]}'
expect_rc 0
compact="$(tr -d ' \n' <c.json)"
# Three series coloured red, green, red; the first removed leaves green, red, each with its trendline.
case "$compact" in
  *'"series":[{"name":"Sheet1!$C$1",'*'"color":{"Rgb":65280},'*'"trendlines":[{"kind":"Linear"'*'{"name":"Sheet1!$D$1",'*'"color":{"Rgb":16711680},'*'"trendlines":[{"kind":"Linear"'*'}],"legend":"None",'*) ;;
  *) fail "chart edits: $compact" ;;
esac
case "$compact" in *'"x_title":"AxisTitle","y_title":"AxisTitle"'*) ;; *) fail "layout 5 titles" ;; esac

cli run --cmd 'insert.shape={"kind":"rectangle"}' --cmd 'insert.shape={"kind":"ellipse"}' \
  --cmd 'insert.shape={"kind":"triangle"}' --cmd 'arrange.bringForward={"kind":"shape","id":1}' \
  --cmd arrange.selectionPane
expect_rc 0
case "$OUT" in *'"id":2,'*'"id":1,'*'"id":3,'*) ;; *) fail "stacking order: $OUT" ;; esac

BOXES=(--cmd 'cell.set={"cell":"A2","input":"5"}' --cmd 'cell.set={"cell":"A3","input":"TRUE"}'
       --cmd 'insert.checkbox={"range":"A1:A3"}')
cli run "${BOXES[@]}" --print A1:A3
expect_rc 0
case "$OUT" in *'FALSE'*'5'*'TRUE'*) ;; *) fail "checkboxes: $OUT" ;; esac
cli run "${BOXES[@]}" --cmd 'cell.toggleCheckbox={"cell":"A1"}' --print A1
expect_rc 0
case "$OUT" in *'TRUE'*) ;; *) fail "ticked: $OUT" ;; esac

refused() {
  local what="$1" message="$2"; shift 2
  cli run "$@"; expect_rc 1
  case "$ERR" in *"$message"*) ;; *) fail "$what: $ERR" ;; esac
}
refused "chart range" 'invalid parameters for `chart.selectData`: range too large for a chart' \
  --cmd "$DATA_CMD" --cmd 'insert.chart={"range":"A1:D4"}' --cmd 'chart.selectData={"range":"A:A"}'
refused "checkbox range" 'invalid parameters for `insert.checkbox`: range too large' \
  --cmd 'insert.checkbox={"range":"A1:A100001"}'
refused "no chart" 'invalid parameters for `chart`: no chart on this sheet' --cmd 'chart.quickLayout={"layout":2}'
finish
