#!/bin/sh
# Builds the corpus into OUTDIR, runs D6502TRACE on each image with the options of the manifest and
# scores its data file against the ground truth (score.py): a table of the tuning half, then of
# the held-out half, each with its mean and worst figures. Fails when the tracer fails on an image
# or a held-out image is below recall 99% or precision 99.5%. Exits 77 (skipped) without cc65.
# Usage: scoreall.sh D6502TRACE OUTDIR
set -eu
trace=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)

corpus=${D6502_CORPUS:-$out}
if [ ! -f "$corpus/complete" ]; then
    status=0
    built=$(sh "$here/build.sh" "$corpus") || status=$?
    [ "$status" -eq 0 ] || { echo "$built"; exit "$status"; }
fi
mkdir -p "$out"

: >"$out/scores.txt"
failed=0
while read -r name image half options; do
    # shellcheck disable=SC2086 # the options are words
    if ! "$trace" $options "$corpus/$image" >"$out/$name.trace.dat" 2>"$out/$name.trace.err"; then
        echo "$trace $options $image failed:"; cat "$out/$name.trace.err"
        failed=1
        continue
    fi
    echo "$half $(python3 "$here/score.py" "$corpus/$image" "$corpus/$name.truth" "$out/$name.trace.dat")" \
        >>"$out/scores.txt"
done <"$corpus/manifest.txt"

# Lines of scores.txt: HALF IMAGE recall R% precision P% ...
awk '
    function show(half, title,    n, i, r, p, sr, sp, wr, wp) {
        print title
        sr = sp = n = 0; wr = wp = 101
        for (i = 1; i <= count; i++) {
            if (halfof[i] != half) continue
            print "  " text[i]
            r = recall[i]; p = precision[i]; n++; sr += r; sp += p
            if (r < wr) wr = r
            if (p < wp) wp = p
        }
        if (n) printf "  %d images: mean recall %.2f%%, precision %.2f%%; worst %.2f%%, %.2f%%\n", n, sr / n, sp / n, wr, wp
    }
    {
        count++; halfof[count] = $1; text[count] = substr($0, length($1) + 2)
        recall[count] = $4 + 0; precision[count] = $6 + 0
        if ($1 == "heldout" && ($4 + 0 < 99 || $6 + 0 < 99.5)) { low = low " " $2 }
    }
    END {
        show("tuning", "tuning half:")
        show("heldout", "held-out half (recall at least 99%, precision at least 99.5%):")
        if (low != "") { print "below target:" low; exit 1 }
    }' "$out/scores.txt" || failed=1
exit "$failed"
