#!/bin/sh
# The round trip of listings made with a data file: list an image with d6502 and a data file, turn
# the listing back into source with tosource.py, assemble it with ca65/ld65 and compare the bytes.
# Images and data files:
# - annotated.s with each hand-written annotated*.dat;
# - every corpus program (tests/corpus) with the data file of its ground truth (truthdat.py);
# - with D6502TRACE given, every corpus program with the data file that d6502trace writes for it.
# Exits 77 (skipped) when a tool is missing.
# Usage: annotated.sh D6502 SOURCEDIR WORKDIR [D6502TRACE]
set -eu
d6502=$1 src=$2 work=$3 trace=${4:-}
corpus=$src/../corpus

for tool in ca65 ld65 cc65 cmp python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool not found; install Debian's cc65 package (and python3) to run the round trip"
        exit 77
    fi
done

rm -rf "$work"
mkdir -p "$work"
failures=0

# roundtrip IMAGE DATAFILE STEM: lists IMAGE with DATAFILE and compares what comes back.
roundtrip() {
    if ! "$d6502" "$1" "$2" >"$3.lst" 2>"$3.err" || [ -s "$3.err" ]; then
        echo "FAIL $(basename "$3"): d6502 failed or wrote to standard error:"; cat "$3.err"
        failures=$((failures + 1)); return 0
    fi
    if ! python3 "$src/tosource.py" "$3.lst" "$(wc -c <"$1")" >"$3.s" ||
        ! ca65 -o "$3.o" "$3.s" || ! ld65 -C "$src/image.cfg" -o "$3.again" "$3.o"; then
        echo "FAIL $(basename "$3"): the listing does not turn back into source; see $3.lst"
        failures=$((failures + 1)); return 0
    fi
    if ! cmp "$1" "$3.again"; then
        echo "FAIL $(basename "$3"): the listing does not give the image back; see $3.lst and $3.s"
        failures=$((failures + 1)); return 0
    fi
    echo "ok   $(basename "$3")"
}

ca65 -o "$work/annotated.o" "$src/annotated.s"
ld65 -C "$src/annotated.cfg" -o "$work/annotated.bin" "$work/annotated.o"
for dat in "$src"/annotated*.dat; do
    roundtrip "$work/annotated.bin" "$dat" "$work/$(basename "$dat" .dat)"
done

images=${D6502_CORPUS:-$work/corpus}
[ -f "$images/complete" ] || sh "$corpus/build.sh" "$images" >/dev/null
traced=0
while read -r name image half options; do
    python3 "$corpus/truthdat.py" "$images/$image" "$images/$name.truth" \
        "$images/$name.lbl" >"$work/$name.truth.dat"
    roundtrip "$images/$image" "$work/$name.truth.dat" "$work/$name.truth"
    if [ -n "$trace" ]; then
        # shellcheck disable=SC2086 # the options are words
        if ! "$trace" $options "$images/$image" >"$work/$name.trace.dat"; then
            echo "FAIL $name: $trace $options $image failed"
            failures=$((failures + 1))
            continue
        fi
        roundtrip "$images/$image" "$work/$name.trace.dat" "$work/$name.trace"
        traced=$((traced + 1))
    fi
done <"$images/manifest.txt"

if [ -n "$trace" ] && [ "$traced" -ne "$(wc -l <"$images/manifest.txt")" ]; then
    echo "the tracer ran on $traced of the $(wc -l <"$images/manifest.txt") images"
    failures=$((failures + 1))
fi
if [ "$failures" -ne 0 ]; then
    echo "$failures round trips failed"
    exit 1
fi
echo "all round trips give the images back${trace:+ (with $trace)}"
