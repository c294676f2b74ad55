# What convert and run write: values that survive a CSV round trip, saves through links, read-only
# targets, and the warning for the sheets a one-sheet format leaves out.
. "$(dirname "$0")/lib.sh"

printf 'v\n6.02214076e23\n1.2345e-10\n15-Jan-1925\n' > x.csv
cli convert x.csv y.csv
case "$ERR" in *"can't read delimited text"*) echo "delimited-text reader not in this build"; exit 77 ;; esac
expect_rc 0
expect_eq "round trip text" "$(tr -d '\r' < y.csv)" $'v\n6.02214076E+23\n1.2345E-10\n15-Jan-1925'
cli convert y.csv z.csv
expect_file "written again unchanged" z.csv y.csv

# A link is saved through: the target changes, the link stays.
mkdir real
printf 'old\n' > real/t.csv
ln -s real/t.csv link.csv
cli convert x.csv link.csv
expect_rc 0
[ -L link.csv ] || fail "the link was replaced"
expect_file "target written" real/t.csv y.csv

# A read-only target is refused, whoever runs the program, and kept.
printf 'keep\n' > ro.csv
chmod 444 ro.csv
cli convert x.csv ro.csv
expect_rc 1
expect_eq "read-only" "$ERR" $'tabryn-cli: ro.csv is read-only\n'
expect_eq "read-only kept" "$(cat ro.csv)" "keep"

# Only the active sheet goes into CSV, TSV and HTML: the others are named.
cli convert "$DATA/two_sheets.json" two.csv
expect_rc 0
expect_eq "convert warning" "$ERR" \
  $'Warning: A CSV file holds one sheet, so only \'Data\' was written; left out: \'Notes\'.\nwrote two.csv (3 bytes)\n'
cli run --in "$DATA/two_sheets.json" --out two.html --quiet
expect_rc 0
case "$ERR" in $'Warning: A web page file holds one sheet, so only \'Data\' was written; left out: \'Notes\'.\nwrote two.html ('*) ;;
  *) fail "run --out warning: $ERR" ;; esac
cli convert "$DATA/two_sheets.json" two.json
case "$ERR" in "wrote two.json ("*" bytes)"$'\n') ;; *) fail "warning for a workbook format: $ERR" ;; esac
finish
