#!/bin/sh
# Assembles allops.s with ca65/ld65, lists the image with d6502, turns the listing back into source
# and assembles that: both images must be equal, and the listing must show every opcode of the list
# report. Exits 77 (skipped) when a tool is missing.
# Usage: roundtrip.sh D6502 SOURCEDIR WORKDIR
set -eu
d6502=$1 src=$2 work=$3

for tool in ca65 ld65 awk cmp python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool not found; install Debian's cc65 package to run the round trip"
        exit 77
    fi
done

rm -rf "$work"
mkdir -p "$work"
cd "$work"

ca65 -o allops.o "$src/allops.s"
ld65 -C "$src/roundtrip.cfg" -o allops.bin allops.o

"$d6502" allops.bin "$src/allops.dat" >allops.lst 2>allops.err
if [ -s allops.err ]; then
    echo "d6502 wrote to standard error:"
    cat allops.err
    exit 1
fi

python3 "$src/tosource.py" allops.lst "$(wc -c <allops.bin)" >again.s
ca65 -o again.o again.s
ld65 -C "$src/roundtrip.cfg" -o again.bin again.o
if ! cmp allops.bin again.bin; then
    echo "the listing does not give the image back; see $work/allops.lst and $work/again.s"
    exit 1
fi

# The program must keep every opcode, so that the comparison covers the whole table.
"$d6502" list | awk '{ print $2 }' | sort >report.ops
awk 'substr($0, 8, 1) == ":" && substr($0, 17) != "Illegal Opcode" { print substr($0, 6, 2) }' allops.lst |
    sort -u >listed.ops
if [ "$(wc -l <report.ops)" -ne 151 ] || ! diff report.ops listed.ops; then
    echo "allops.s does not hold each of the 151 opcodes of the list report (< report, > listing)"
    exit 1
fi

echo "round trip: $(wc -c <allops.bin) bytes, $(wc -l <listed.ops) opcodes"
