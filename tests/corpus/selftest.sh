#!/bin/sh
# Checks the scorer with two stand-ins for the tracer: one writes the data file of the ground truth,
# which must score 100% on every image; the other leaves everything as code, which must fail the
# held-out targets. (That the truth's data files give every image back is roundtrip.annotated's.)
# Exits 77 (skipped) without cc65.
# Usage: selftest.sh WORKDIR
set -eu
work=$1
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$work"
corpus=${D6502_CORPUS:-$work/corpus}
if [ ! -f "$corpus/complete" ]; then
    status=0
    built=$(sh "$here/build.sh" "$corpus") || status=$?
    [ "$status" -eq 0 ] || { echo "$built"; exit "$status"; }
fi
export D6502_CORPUS="$corpus"

# Both take d6502trace's options and the image last, and find the truth beside the image.
cat >"$work/perfect" <<EOT
#!/bin/sh
for image; do :; done
exec python3 "$here/truthdat.py" "\$image" "\${image%.*}.truth" "\${image%.*}.lbl"
EOT
cat >"$work/allcode" <<'EOT'
#!/bin/sh
for image; do :; done
echo "ORG $(sed -n 's/^org //p' "${image%.*}.truth")"
EOT
chmod +x "$work/perfect" "$work/allcode"

sh "$here/scoreall.sh" "$work/perfect" "$work/perfectrun" >"$work/perfect.txt" ||
    { cat "$work/perfect.txt"; echo "the data files of the ground truth do not pass"; exit 1; }
images=$(wc -l <"$corpus/manifest.txt")
if [ "$(grep -c 'recall 100.00%  precision 100.00%' "$work/perfect.txt")" -ne "$images" ]; then
    cat "$work/perfect.txt"; echo "the data files of the ground truth do not score 100% everywhere"; exit 1
fi
if sh "$here/scoreall.sh" "$work/allcode" "$work/allcoderun" >"$work/allcode.txt"; then
    cat "$work/allcode.txt"; echo "a data file that leaves everything as code passes"; exit 1
fi
grep -q '^below target: ' "$work/allcode.txt" ||
    { cat "$work/allcode.txt"; echo "the held-out images below target are not named"; exit 1; }

echo "scorer: $images images checked with the stand-ins"
