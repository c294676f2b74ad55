# run --script: several steps from a script file with comments, blank lines and both command forms,
# interleaved with --cmd; the failing step and the bad line reports.
. "$(dirname "$0")/lib.sh"

cp "$DATA/edits.jsonl" edits.jsonl
cli run --cmd 'cell.set={"cell":"C1","input":"100"}' --script edits.jsonl --cmd 'cell.get={"cell":"B3"}' --quiet --print used --print A3:B3 --out s.json
expect_rc 0
printf '%s' "$OUT" > out.txt
expect_file "script output" out.txt "$DATA/edits.out"

cli run --cmd 'cell.set={"cell":"A1","input":"1"}' --script edits.jsonl --cmd 'no.such={}'
expect_rc 1
expect_eq "failing step" "$ERR" $'tabryn-cli: step 7 (--cmd, no.such): unknown command `no.such`\n'

printf 'cell.set={"cell":"A1","input":"1"}\r\n\r\n# fine\r\n{"command": "cell.set", "params": {\r\n' > bad.jsonl
cli run --script bad.jsonl --print used
expect_rc 1
expect_eq "nothing ran" "$OUT" ""
case "$ERR" in "tabryn-cli: bad.jsonl:4: bad JSON: "*) ;; *) fail "bad line report: $ERR" ;; esac

cli run --cmd file.save
expect_rc 1
case "$ERR" in "tabryn-cli: step 1 (--cmd, file.save): invalid parameters for \`file.save\`: missing \`path\`"*) ;; *) fail "path-less save: $ERR" ;; esac

cli run --cmd '' --cmd '# note' --cmd 'cell.set={"cell":"A1","input":"=1/0"}'
expect_rc 0
expect_eq "comment commands add no step" "$OUT" $'{"command":"cell.set","result":{"cell":"A1","value":"#DIV/0!"}}\n'

cli run --script missing.jsonl
expect_rc 1
case "$ERR" in "tabryn-cli: missing.jsonl: "*) ;; *) fail "missing script: $ERR" ;; esac
finish
