#!/bin/sh
# The round trip of --source: for the demo, the fixtures of source/ and every corpus image (plain,
# and with the names of its label file), with each of ca65, acme and 64tass, the source must assemble with the commands the
# manual gives into the image itself. A dialect whose assembler is missing is skipped with a message;
# the corpus needs cc65 to be built. Exits 77 (skipped) when no assembler at all is there.
# Usage: sourcerun.sh D6502TRACE WORKDIR
set -eu
trace=$1 work=$2
top=$(cd "$(dirname "$0")/../.." && pwd)

rm -rf "$work"
mkdir -p "$work/src"
cat >"$work/raw.cfg" <<'EOF'
MEMORY { M: start = $0000, size = $10000, file = %O; }
SEGMENTS { CODE: load = M, type = rw; }
EOF

dialects=
for d in ca65 acme 64tass; do
    case $d in
    ca65) tools="ca65 ld65" package=cc65 ;;
    *) tools=$d package=$d ;;
    esac
    ok=yes
    for t in $tools; do command -v "$t" >/dev/null 2>&1 || ok=no; done
    if [ $ok = yes ]; then dialects="$dialects $d"; else echo "SKIPPED: $d: $tools not found (Debian package $package)"; fi
done
if [ -z "$dialects" ]; then
    echo "SKIPPED: no assembler found; install Debian's cc65, acme and 64tass"
    exit 77
fi

# The cases: NAME IMAGE OPTION..., one a line.
cases=$work/cases.txt
echo "demo $top/examples/demo.bin --raw -o C000" >"$cases"
echo "demohints $top/examples/demo.bin --raw -o C000 -d $top/examples/demo.dat -s $top/share/d6502/platforms/c64.sym" >>"$cases"
echo "demonames $top/examples/demo.bin --raw -o C000 -d $(dirname "$0")/source/demonames.dat" >>"$cases"
# The fixtures of source/, hex text where '#' starts a comment, as .prg files.
for hex in "$(dirname "$0")"/source/*.hex; do
    name=$(basename "$hex" .hex)
    sed 's/#.*//' "$hex" | tr -s ' ' '\n' | grep . | while read -r h; do
        # shellcheck disable=SC2059 # the format is the byte
        printf "\\$(printf %03o "0x$h")"
    done >"$work/$name.prg"
    echo "$name $work/$name.prg --prg" >>"$cases"
done
status=0
# The corpus that the suite built once, or a build of its own.
corpus=${D6502_CORPUS:-$work/corpus}
built=
[ -f "$corpus/complete" ] || built=$(sh "$top/tests/corpus/build.sh" "$corpus") || status=$?
if [ "$status" -eq 0 ]; then
    while read -r name image half options; do
        echo "$name $corpus/$image $options" >>"$cases"
        echo "${name}lbl $corpus/$image $options -s $corpus/$name.lbl" >>"$cases"
    done <"$corpus/manifest.txt"
else
    echo "$built"
    echo "SKIPPED: the corpus (it needs cc65); only the demo is assembled"
fi

failed=0 passed=0
while read -r name image options; do
    for d in $dialects; do
        src=$work/src/$name.$d.s out=$work/src/$name.$d.out
        # shellcheck disable=SC2086 # options are words
        if ! "$trace" --source "$d" $options "$image" >"$src" 2>"$src.err"; then
            echo "FAIL $name $d: d6502trace failed:"; cat "$src.err"; failed=$((failed + 1)); continue
        fi
        case $d in
        ca65) ca65 -o "$out.o" "$src" >"$src.log" 2>&1 && ld65 -C "$work/raw.cfg" -o "$out" "$out.o" >>"$src.log" 2>&1 ;;
        acme) acme -f plain -o "$out" "$src" >"$src.log" 2>&1 ;;
        64tass) 64tass --nostart -o "$out" "$src" >"$src.log" 2>&1 ;;
        esac || { echo "FAIL $name $d: does not assemble:"; head -20 "$src.log"; failed=$((failed + 1)); continue; }
        if cmp "$image" "$out"; then passed=$((passed + 1)); else echo "FAIL $name $d: see $src"; failed=$((failed + 1)); fi
    done
done <"$cases"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
