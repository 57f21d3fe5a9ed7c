#!/bin/sh
# Every name of the platform files as a label in one dialect: defined, then jumped to.
# Usage: platformnames.sh ca65|acme|64tass WORKDIR FILE.sym...; 77 when the assembler is missing.
set -eu
asm=$1 work=$2
shift 2
command -v "$asm" >/dev/null || { echo "$asm is not installed: skipped"; exit 77; }
mkdir -p "$work"
status=0
for sym in "$@"; do
    stem=$(basename "$sym" .sym)
    src=$work/$stem.$asm.s
    names=$(sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)[ \t]*=.*/\1/p' "$sym")
    {
        case $asm in
        ca65) ;;
        *) echo '* = $1000' ;;
        esac
        for n in $names; do
            case $asm in
            ca65) echo "$n: nop" ;;
            *) echo "$n nop" ;;
            esac
        done
        for n in $names; do echo "    jmp $n"; done
    } >"$src"
    case $asm in
    ca65) ca65 "$src" -o "$work/$stem.o" ;;
    acme) acme -f plain -o "$work/$stem.bin" "$src" ;;
    64tass) 64tass -q -o "$work/$stem.bin" "$src" ;;
    esac || { echo "$sym: its names are not all labels for $asm"; status=1; }
done
exit "$status"
