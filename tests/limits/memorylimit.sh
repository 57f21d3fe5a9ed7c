#!/bin/sh
# Under an address-space limit anywhere from too little to load the program to enough for everything,
# a run with full label tables either lists, or says that it cannot get the table storage (status 20):
# it never dies of a signal. The limit at which the tables no longer fit once ended in an uncaught
# allocation failure.
# Usage: memorylimit.sh D6502 WORKDIR
set -eu
d6502=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work"
printf '\352' >one.bin
i=0
while [ $i -lt 999 ]; do printf 'LABEL %04X l%d\n' $i $i; i=$((i + 1)); done >labels.dat

listed=0 refused=0
limit=2000
while [ $limit -le 8000 ]; do
    status=0
    (ulimit -v $limit && exec "$d6502" one.bin labels.dat) >out.txt 2>err.txt || status=$?
    case $status in
    0)
        [ "$(grep -c ' EQU \$' out.txt)" = 999 ] || { echo "limit $limit KiB: listed without its 999 labels"; exit 1; }
        listed=$((listed + 1)) ;;
    20)
        [ "$(cat out.txt)" = "Can't get memory for arrays" ] || { echo "limit $limit KiB: status 20 with other output"; exit 1; }
        refused=$((refused + 1)) ;;
    127) ;;  # too little to load the program at all
    *) echo "limit $limit KiB: status $status"; cat err.txt; exit 1 ;;
    esac
    limit=$((limit + 100))
done
[ $listed -gt 0 ] || { echo "no limit up to 8000 KiB let the run list"; exit 1; }
echo "memory limits: $listed listed, $refused refused the tables, none failed otherwise"
