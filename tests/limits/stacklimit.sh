#!/bin/sh
# Both programs run whole in a small stack, as /bin/true does: their buffers (the input's, the data
# file reader's, the tracer's file reads) are static or owned by their part, never locals. A local
# input buffer of 64 KiB once made d6502 need 88 KB of stack and d6502trace 80 KB.
# Usage: stacklimit.sh D6502 D6502TRACE SOURCEDIR
set -eu
d6502=$1 trace=$2 src=$3
limit=40  # KiB: well below what a 64 KiB local needs, well above what the C runtime takes
(ulimit -s "$limit" && exec /bin/true) || { echo "SKIPPED: /bin/true does not run in $limit KiB of stack"; exit 77; }
demo=$src/examples
for run in "$d6502 $demo/demo.bin" "$d6502 $demo/demo.bin $demo/demo.dat" \
           "$trace -o C000 $demo/demo.bin" "$trace -o C000 -d $demo/demo.dat -s $demo/../share/d6502/platforms/c64.sym $demo/demo.bin"; do
    status=0
    # shellcheck disable=SC2086 # the run is words
    (ulimit -s "$limit" && exec $run) >/dev/null 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        echo "$run: status $status in $limit KiB of stack"
        exit 1
    fi
done
echo "all runs fit in $limit KiB of stack"
