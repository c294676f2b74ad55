# Pictures in cells through XLSX: a JSON workbook with a PNG in B2 and D4 and a JPEG in C3 is
# saved as XLSX, which holds the images as cellImage1.png, cellImage2.jpeg and cellImage3.png, and read back with
# the pictures in their cells. A GIF or an oversized picture refuses the save and writes nothing.
. "$(dirname "$0")/lib.sh"

# Image headers are all that is checked: a PNG signature and IHDR of 3 x 2 pixels, then a JPEG whose
# frame header (after an APP0 segment) gives 2 x 5 pixels.
PNG="$(printf '\211PNG\r\n\032\n\000\000\000\rIHDR\000\000\000\003\000\000\000\002\010\006\000\000\000\000\000\000\000\000\000\000\000IEND' | base64 -w0)"
JPEG="$(printf '\377\330\377\340\000\020JFIF\000\001\001\000\000\001\000\001\000\000\377\300\000\021\010\000\005\000\002\003\001\021\000\002\021\001\003\021\001\377\331' | base64 -w0)"
GIF="$(printf 'GIF89a\001\000\001\000\000\000\000;' | base64 -w0)"

# The sample workbook with the "cell_pictures" list in file $1 on its first sheet (a file, because
# the list can be larger than one command argument may be).
with_pictures() {
  awk -v list="$1" '!done && /"name": "Data",/ {
      print; printf "\"cell_pictures\": "; while ((getline l < list) > 0) printf "%s", l; print ","; done = 1; next
    } { print }' "$DATA/two_sheets.json" >"$2"
}
pic() { printf '[{"row": %s, "col": %s}, {"data": "%s", "mime": "%s", "alt": "%s"}]' "$@"; }

echo "[$(pic 1 1 "$PNG" image/png "logo"), $(pic 2 2 "$JPEG" image/jpeg ""), $(pic 3 3 "$PNG" image/png "logo")]" >in.list
with_pictures in.list in.json
cli convert in.json out.xlsx
expect_rc 0
# Pictures are numbered in cell order; D4's picture is a record of its own, though equal to B2's.
for name in xl/media/cellImage1.png xl/media/cellImage2.jpeg xl/media/cellImage3.png xl/richData/rdrichvalue.xml \
  xl/metadata.xml; do
  grep -aq "$name" out.xlsx || fail "no part $name"
done

cli run --in out.xlsx --cmd 'cell.get={"cell":"B2"}' --cmd 'cell.get={"cell":"C3"}'
expect_rc 0
case "$OUT" in
  *"\"picture\":{\"alt\":\"logo\",\"bytes\":$(printf '%s' "$PNG" | base64 -d | wc -c),\"mime\":\"image/png\"}"*'"type":"picture"'*) ;;
  *) fail "B2 after reading back: $OUT" ;;
esac
case "$OUT" in
  *"\"picture\":{\"alt\":\"\",\"bytes\":$(printf '%s' "$JPEG" | base64 -d | wc -c),\"mime\":\"image/jpeg\"}"*) ;;
  *) fail "C3 after reading back: $OUT" ;;
esac
expect_eq "no import report" "$ERR" ""

# JSON to XLSX to JSON keeps the pictures.
cli convert in.json want.json
cli convert out.xlsx got.json
expect_rc 0
want_pics="$(tr -d ' \n' <want.json | grep -o '"cell_pictures":\[[^]]*\]\]*')"
got_pics="$(tr -d ' \n' <got.json | grep -o '"cell_pictures":\[[^]]*\]\]*')"
[ -n "$want_pics" ] || fail "no pictures in the JSON workbook"
expect_eq "pictures after the round trip" "$got_pics" "$want_pics"

echo "[$(pic 0 0 "$GIF" image/gif "")]" >gif.list
with_pictures gif.list gif.json
cli convert gif.json gif.xlsx
expect_rc 1
case "$ERR" in
  *"the file is not a valid spreadsheet: cell pictures must be PNG/JPEG with at most 8192 pixels per side and 16 million pixels"*) ;;
  *) fail "GIF refusal: $ERR" ;;
esac
[ -e gif.xlsx ] && fail "a refused save wrote gif.xlsx"

# 16 MiB and one byte: the PNG header followed by zeros.
{
  printf '[[{"row": 0, "col": 0}, {"data": "'
  { printf '\211PNG\r\n\032\n\000\000\000\rIHDR\000\000\000\003\000\000\000\002'; head -c 16777201 /dev/zero; } | base64 -w0
  printf '", "mime": "image/png", "alt": ""}]]'
} >big.list
with_pictures big.list big.json
cli convert big.json big.xlsx
expect_rc 1
case "$ERR" in
  *"the file is too large: cell pictures exceed the 16 MiB image or 128 MiB workbook limit"*) ;;
  *) fail "oversized refusal: $ERR" ;;
esac
[ -e big.xlsx ] && fail "a refused save wrote big.xlsx"
finish
