# eval: formulas against a new workbook, the plain and JSON forms, and argument errors.
. "$(dirname "$0")/lib.sh"

cli eval 1+2;               expect_rc 0; expect_eq "eval 1+2" "$OUT" $'3\n'
cli eval =10^15;            expect_rc 0; expect_eq "eval =10^15" "$OUT" $'1000000000000000\n'
cli eval =2^60;             expect_rc 0; expect_eq "eval =2^60" "$OUT" $'1152921504606847000\n'
cli eval =1/4;              expect_rc 0; expect_eq "eval =1/4" "$OUT" $'0.25\n'
cli eval =1/0;              expect_rc 0; expect_eq "eval =1/0" "$OUT" $'#DIV/0!\n'
cli eval '="a"';            expect_rc 0; expect_eq "eval text" "$OUT" $'a\n'
cli eval =TRUE;             expect_rc 0; expect_eq "eval TRUE" "$OUT" $'TRUE\n'
cli eval '=SEQUENCE(2,2)';  expect_rc 0; expect_eq "eval array" "$OUT" $'1\t2\n3\t4\n'
cli eval '=SEQUENCE(2,2)' --json; expect_rc 0; expect_eq "eval array json" "$OUT" $'[[1,2],[3,4]]\n'
cli eval =ROW\(\) --cell B7; expect_rc 0; expect_eq "eval at a cell" "$OUT" $'7\n'

cli eval;                   expect_rc 1; expect_eq "missing formula" "${ERR%%$'\n'*}" "tabryn-cli: missing <formula>"
cli eval 1 2;               expect_rc 1; expect_eq "extra argument" "$ERR" $'tabryn-cli: unexpected argument `2`\n'
cli eval =1 --sheet;        expect_rc 1; expect_eq "value missing" "$ERR" $'tabryn-cli: --sheet needs a value\n'
cli eval =1 --sheet Nope;   expect_rc 1; [ -z "$OUT" ] || fail "bad sheet printed something"
finish
