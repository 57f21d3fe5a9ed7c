#!/bin/sh
# Builds the corpus into WORKDIR and checks the map d6502trace draws of each image against its data
# file (mapcheck.py). Exits 77 (skipped) without cc65 or python3.
# Usage: maprun.sh D6502TRACE D6502 WORKDIR
set -eu
trace=$1 d6502=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)

corpus=${D6502_CORPUS:-$work/corpus}
if [ ! -f "$corpus/complete" ]; then
    status=0
    built=$(sh "$here/../corpus/build.sh" "$corpus") || status=$?
    [ "$status" -eq 0 ] || { echo "$built"; exit "$status"; }
fi
exec python3 "$here/mapcheck.py" "$trace" "$d6502" "$corpus" "$work/maps"
