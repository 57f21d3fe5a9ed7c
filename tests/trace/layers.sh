#!/bin/sh
# d6502trace is a client of the listing's libraries, not of d6502: it links none of the driver, the
# listing line and its 128 KiB output buffer, the label index or the annotation printers. Exits 77
# (skipped) without nm.
# Usage: layers.sh D6502TRACE
set -eu
command -v nm >/dev/null 2>&1 || { echo "SKIPPED: nm not found (Debian package binutils)"; exit 77; }
symbols=$(nm -C "$1")
found=0
for name in 'd6502::run(' 'd6502::resetrun' 'listingloop' 'd6502::stdoutbuf' 'd6502::stdoutstream' \
            'd6502::printmsg' 'd6502::printline' 'd6502::labindex' 'd6502::checklabs' 'd6502::lineinfos' \
            'd6502::dumpdata' 'd6502::docomment'; do
    if printf '%s\n' "$symbols" | grep -qF -- "$name"; then
        echo "d6502trace links $name"
        found=1
    fi
done
[ "$found" -eq 0 ] && echo "d6502trace links none of d6502's driver or listing line"
exit "$found"
