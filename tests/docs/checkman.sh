#!/bin/sh
# Formats the manual page with every groff warning on, for the default device and for a terminal:
# any warning fails, and so does a rendered line too wide for an 80-column terminal (examples
# are not filled, so groff does not warn about them). Exits 77 (skipped) without groff.
# Usage: checkman.sh PAGE
set -eu
page=$1

if ! command -v groff >/dev/null 2>&1; then
    echo "SKIPPED: groff not found; install Debian's groff-base package to check the manual page"
    exit 77
fi

status=0
for device in ps utf8; do
    warnings=$(groff -ww -man -T"$device" -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
        echo "groff -T$device:"
        echo "$warnings"
        status=1
    fi
done

wide=$(groff -man -Tascii -P-cbou "$page" | awk 'length > 80 { printf "%d: %s\n", NR, $0 }')
if [ -n "$wide" ]; then
    echo "lines wider than 80 columns:"
    echo "$wide"
    status=1
fi
exit $status
