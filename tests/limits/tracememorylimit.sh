#!/bin/sh
# Under an address-space limit anywhere from just enough to load the program to enough for everything,
# d6502trace either writes its whole data file or says "not enough memory" (status 1, nothing
# written): it never dies of a signal. A failed allocation once ended in an abort (status 134).
# Usage: tracememorylimit.sh D6502TRACE SYMBOLFILE WORKDIR
# Exits 77 (skipped) without python3, which writes the random image.
set -eu
trace=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") symbols=$2 work=$3
command -v python3 >/dev/null || { echo "python3 not found: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work"
# A .prg with a BASIC line that prints through a routine, and hints for it.
printf '\001\010\013\010\012\000\2362061\000\000\000\242\000\275\033\010\360\006\040\322\377\350\320\365\140HELLO\000' >hi.prg
printf 'ORG 07FF\nLABEL 081B message\nCOMMENT 080F the next letter\n' >hi.dat
python3 -c '
import random, sys
r = random.Random(19)
sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(65536)))' >random.bin

# Below the size of the program's own image the loader dies before main: the sweep starts where the
# program can at least say its version.
start=2000
while [ $start -le 12000 ] && ! (ulimit -v $start && exec "$trace" --version) >/dev/null 2>&1; do
    start=$((start + 100))
done

sweep() {  # name args...
    name=$1
    shift
    written=0 refused=0 limit=$start
    while [ $limit -le 12000 ]; do
        status=0
        (ulimit -v $limit && exec "$trace" "$@") >out.dat 2>err.txt || status=$?
        case $status in
        0)
            grep -q '^ORG ' out.dat || { echo "$name, limit $limit KiB: status 0 without a whole data file"; exit 1; }
            written=$((written + 1)) ;;
        1)
            [ ! -s out.dat ] || { echo "$name, limit $limit KiB: status 1 with a data file"; exit 1; }
            grep -q 'd6502trace: not enough memory\|cannot get memory' err.txt ||
                { echo "$name, limit $limit KiB: status 1 saying"; cat err.txt; exit 1; }
            refused=$((refused + 1)) ;;
        127) ;;  # too little to load the program at all
        *) echo "$name, limit $limit KiB: status $status"; cat err.txt; exit 1 ;;
        esac
        limit=$((limit + 100))
    done
    [ $written -gt 0 ] || { echo "$name: no limit up to 12000 KiB let the run write its data file"; exit 1; }
    echo "$name: $written written, $refused out of memory, none failed otherwise"
}
sweep prg -d hi.dat -s "$symbols" hi.prg
sweep random --stats random.bin
