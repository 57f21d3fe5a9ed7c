#!/bin/sh
# The benchmark times d6502 against bench/refwriter.c, which is only fair while both print the same
# bytes: builds the reference writer with cc, lists the same inputs with both and compares them.
# Exits 77 (skipped) without cc or python3.
# Usage: bench/samelisting.sh D6502
set -eu
d6502=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in cc python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool not found"
        exit 77
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cc -O2 -Wall -Wextra -Werror -Wformat=2 -o "$scratch/refwriter" "$here/refwriter.c"

# The benchmark's inputs at their --small sizes, one that wraps past FFFF by a byte, an empty one and
# one that ends inside an instruction.
for input in "6502 256K" "6510 64K" "65816 10" "6502 65537"; do
    python3 "$here/gen.py" bytes $input >"$scratch/$(echo $input | tr ' ' -).bin"
done
: >"$scratch/empty.bin"
printf '\040\001' >"$scratch/cut.bin"   # JSR with one of its two operand bytes

status=0
for bin in "$scratch"/*.bin; do
    "$d6502" "$bin" >"$scratch/d6502.lst"
    "$scratch/refwriter" "$bin" >"$scratch/ref.lst"
    if ! cmp -s "$scratch/d6502.lst" "$scratch/ref.lst"; then
        echo "$(basename "$bin"): d6502 and the reference writer differ (< d6502, > reference):"
        diff "$scratch/d6502.lst" "$scratch/ref.lst" | head -n 10
        status=1
    fi
done
exit $status
