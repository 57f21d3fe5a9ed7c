#!/bin/sh
# An endless input listed to a full device: the run must notice the failed write, stop reading and
# say so; without that it reads /dev/zero forever (CTest's timeout ends it as a failure).
# Usage: fulloutput.sh D6502
set -u
d6502=$1
[ -w /dev/full ] || { echo "SKIPPED: no /dev/full"; exit 77; }
err=$("$d6502" /dev/zero 2>&1 >/dev/full)
status=$?
[ $status = 1 ] || { echo "status $status, not 1"; exit 1; }
[ "$err" = "Error writing output" ] || { echo "standard error: $err"; exit 1; }
echo "stopped at the first failed write"
