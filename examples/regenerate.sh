#!/bin/sh
# Writes the files of examples/ that d6502trace makes from the demo, into OUTDIR (default examples/).
# It runs from the top of the source tree and names the image relative to it, so that the name the
# files carry is the same wherever the build is.
# Usage: examples/regenerate.sh D6502TRACE [OUTDIR]
set -eu
case $1 in
*/*) trace=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") ;;
*) trace=$1 ;;  # found on PATH
esac
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${2:-$top/examples}"
out=$(cd "${2:-$top/examples}" && pwd)
cd "$top"

"$trace" -o C000 --map "$out/demo.svg" examples/demo.bin >"$out/demo.traced.dat"
