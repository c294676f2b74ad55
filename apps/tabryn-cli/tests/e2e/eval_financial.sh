# eval of date-interval and financial functions, and the catalogue's financial category.
. "$(dirname "$0")/lib.sh"

check() { cli eval "$1"; expect_rc 0; expect_eq "eval $1" "$OUT" "$2"$'\n'; }
check '=DATEDIF(DATE(2024,1,31),DATE(2024,3,1),"MD")' -1
check '=DAYS360(DATE(2023,2,28),DATE(2023,3,31),TRUE)' 32
check '=WORKDAY(DATE(2024,3,18),10,{45370,45377})' 45385
check '=PMT(0,10,1000)' -100
check '=DOLLARDE(1.02,16)' 1.125
check '=COUPPCD(DATE(2011,1,25),DATE(2011,11,15),2)' 40497
check '=EUROCONVERT(1,"FRF","DEM")' 0.3
check '=MIRR({100,50},0.1,0.1)' '#DIV/0!'

# EUROCONVERT sits in the AddIn category, so the financial list holds the other 55 rows.
cli functions --json --category Financial; expect_rc 0
expect_eq "financial functions" "$(printf '%s' "$OUT" | grep -c '"name"')" 55
cli functions --json --category AddIn; expect_rc 0
expect_eq "add-in functions" "$(printf '%s' "$OUT" | grep -o '"name": "[A-Z]*"')" '"name": "EUROCONVERT"'
finish
