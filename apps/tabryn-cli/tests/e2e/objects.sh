# Objects over and in cells through `run --cmd`: symbols, sparklines, pictures, icons, ink, object
# moves, notes, rule management, links, and the refusals word for word.
. "$(dirname "$0")/lib.sh"

cli run --cmd 'cell.set={"cell":"A1","input":"Price"}' --cmd 'insert.symbol={"char":"€"}' --print A1
expect_rc 0
case "$OUT" in *'Price€'*) ;; *) fail "symbol: $OUT" ;; esac

# A header saying 1,280 × 720 floats at 640 × 360; a real 1 × 1 PNG goes into B2.
WIDE="$(printf '\211PNG\r\n\032\n\000\000\000\rIHDR\000\000\005\000\000\000\002\320\010\006\000\000\000\000\000\000\000' | base64 -w0)"
DOT='iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='
cli run --out o.json --cmd 'insert.sparkline={"range":"B2:M2","location":"N2"}' \
  --cmd 'insert.sparkline={"range":"B2:M2","location":"N2","type":"column"}' \
  --cmd "insert.picture={\"base64\":\"$WIDE\"}" \
  --cmd "insert.picture={\"base64\":\"$DOT\",\"placement\":\"cell\",\"at\":\"B2\"}" \
  --cmd 'insert.icons={"size":2}' \
  --cmd 'draw.stroke={"points":[[-10,-10],[30,40]],"width":2.5}' \
  --cmd 'draw.stroke={"points":[[100,100],[200,100],[200,200],[100,200],[100,101]]}' \
  --cmd 'draw.inkToShape' --cmd 'object.move={"kind":"image","id":1,"width":0}' --print B2
expect_rc 0
case "$OUT" in *'{"image":1}'*'{"cell":"B2","placement":"cell"}'*'{"kind":"Rectangle"}'*'#VALUE!'*) ;; *) fail "objects: $OUT" ;; esac
compact="$(tr -d ' \n' <o.json)"
case "$compact" in *'"sparklines":[{"cell":{"row":1,"col":13},"source":"B2:M2","kind":"Column"'*) ;; *) fail "one sparkline" ;; esac
case "$compact" in *'"width":1.0,"height":360.0'*) ;; *) fail "picture size" ;; esac
case "$compact" in *'"kind":"Icon","anchor":{"cell":{"row":0,"col":0},"dx":4.0,"dy":4.0,"width":8.0,"height":8.0'*) ;; *) fail "icon size" ;; esac
case "$compact" in *'"width":30.0,"height":40.0,"mode":"Absolute"},"fill":{"Rgb":196608}'*'"text":"-10.0,-10.0;30.0,40.0"'*) ;; *) fail "stroke" ;; esac

cli run --out n.json --cmd 'review.newNote={"cell":"A1","text":"a"}' --cmd 'review.newNote={"cell":"B2","text":"b"}' \
  --cmd 'review.newNote={"cell":"C3","text":"c"}' --cmd 'review.newNote={"cell":"D4","text":"d"}' \
  --cmd 'review.deleteComment={"range":"A1:B2,D4"}' \
  --cmd 'home.conditionalFormat={"range":"A1:A5","rule":{"type":"blanks"}}' \
  --cmd 'home.conditionalFormat={"range":"B1:B5","rule":{"type":"errors"}}' \
  --cmd 'home.conditionalFormat={"range":"C1:C5","rule":{"type":"unique"}}' \
  --cmd 'home.manageRules={"delete":0,"moveUp":1}' --cmd 'home.manageRules' \
  --cmd 'link.open={"url":"  HTTPS://example.com/x  "}'
expect_rc 0
case "$OUT" in *'"ranges":["A1:A5"],"rule":{"Blanks"'*'"ranges":["B1:B5"],"rule":{"Errors"'*) ;; *) fail "rule order: $OUT" ;; esac
case "$OUT" in *'{"opened":"HTTPS://example.com/x"}'*) ;; *) fail "link.open: $OUT" ;; esac
compact="$(tr -d ' \n' <n.json)"
case "$compact" in *'"comments":{"C3":{'*) ;; *) fail "notes kept: $compact" ;; esac

refused() {
  local what="$1" message="$2"; shift 2
  cli run "$@"; expect_rc 1
  case "$ERR" in *"$message"*) ;; *) fail "$what: $ERR" ;; esac
}
refused ftp 'Links of type "ftp:" aren'"'"'t opened. Only http, https and mailto links are allowed.' \
  --cmd 'link.open={"url":"ftp://x"}'
refused share "Links to network locations aren't opened." --cmd 'link.open={"url":"\\\\server\\x"}'
refused "rule type" 'unknown rule type `CellIs`' --cmd 'home.conditionalFormat={"rule":{"type":"CellIs"}}'
refused "no comment" "There's no comment in this cell." --cmd 'review.replyComment={"text":"x"}'
refused "not a text box" "the shape is not a text box" --cmd 'insert.shape' --cmd 'shape.setText={"id":1,"text":"x"}'
refused "slicer mode" "kind must be chart, image or shape" --cmd 'object.setAnchorMode={"kind":"slicer","id":1,"mode":"absolute"}'
refused "not a picture" "choose a valid PNG or JPEG picture" --cmd "insert.picture={\"base64\":\"$(printf 'secret key' | base64 -w0)\"}"
refused fifo "not a regular file" --cmd 'insert.picture={"path":"/dev/null"}'
finish
