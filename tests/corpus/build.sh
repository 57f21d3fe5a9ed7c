#!/bin/sh
# Builds every program of programs.txt into OUTDIR: the image (NAME.bin or NAME.prg), ld65's map
# (NAME.map), label file (NAME.lbl) and debug file (NAME.dbg), the ground truth (NAME.truth, see
# truth.py) and manifest.txt, one line an image:
#     NAME IMAGE tuning|heldout OPTION...
# where the options are those to give d6502trace for that image. Exits 77 (skipped) when cc65 or
# python3 is missing.
# Usage: build.sh OUTDIR
# The tests use the corpus that ctest builds once (the directory in D6502_CORPUS), and build one of
# their own when it is not there.
set -eu
out=$1
src=$(cd "$(dirname "$0")" && pwd)

for tool in cc65 ca65 ld65 python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool not found; install Debian's cc65 package (and python3) to build the corpus"
        exit 77
    fi
done

mkdir -p "$out"
rm -f "$out/complete"
: >"$out/manifest.txt"
grep -v '^#' "$src/programs.txt" | while read -r name source build format entries; do
    [ -n "$name" ] || continue
    image=$out/$name.$( [ "$format" = prg ] && echo prg || echo bin )
    case $source in
    *.c)
        target=${build%@*}
        start=
        [ "$target" = "$build" ] || start="-S 0x${build#*@}"
        cc65 -t "$target" -g -O -o "$out/$name.s" "$src/$source"
        ca65 -t "$target" -g -o "$out/$name.o" "$out/$name.s"
        # shellcheck disable=SC2086 # start is empty or two words
        ld65 -t "$target" $start -m "$out/$name.map" -Ln "$out/$name.lbl" --dbgfile "$out/$name.dbg" \
            -o "$image" "$out/$name.o" "$target.lib"
        ;;
    *.s)
        ca65 -g -I "$src/asm" -o "$out/$name.o" "$src/$source"
        ld65 -C "$src/$build" -m "$out/$name.map" -Ln "$out/$name.lbl" --dbgfile "$out/$name.dbg" \
            -o "$image" "$out/$name.o"
        ;;
    esac
    python3 "$src/truth.py" "$image" "$format" "$out/$name.map" "$out/$name.lbl" "$out/$name.dbg" \
        "$src/libtruth.txt" >"$out/$name.truth"

    half=tuning
    grep -qx "$name" "$src/heldout.txt" && half=heldout
    if [ "$format" = prg ]; then
        options=--prg
    else
        options="--raw -o $(sed -n 's/^org //p' "$out/$name.truth")"
    fi
    if [ "$entries" != - ]; then
        for e in $(echo "$entries" | tr , ' '); do options="$options -e $e"; done
    fi
    echo "$name $(basename "$image") $half $options" >>"$out/manifest.txt"
done
: >"$out/complete"  # what the tests look for before they use a corpus built once for the whole run
echo "corpus: $(wc -l <"$out/manifest.txt") images in $out"
