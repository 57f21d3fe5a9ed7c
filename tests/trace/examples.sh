#!/bin/sh
# Writes the files of examples/ that d6502trace makes (examples/regenerate.sh) into WORKDIR and fails
# when one differs from the file committed there.
# Usage: examples.sh D6502TRACE WORKDIR
set -eu
trace=$1 work=$2
top=$(cd "$(dirname "$0")/../.." && pwd)

rm -rf "$work"
sh "$top/examples/regenerate.sh" "$trace" "$work"
status=0
for made in "$work"/*; do
    file=examples/$(basename "$made")
    if ! cmp -s "$made" "$top/$file"; then
        echo "$file is not what d6502trace writes now (see $made)"
        status=1
    fi
done
[ "$status" -eq 0 ] || echo "if the change is meant, run from the top of the source tree: examples/regenerate.sh build/d6502trace"
exit "$status"
