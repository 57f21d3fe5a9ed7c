#!/bin/sh
# Checks the scorer and the tracer's round trip before there is a tracer, with two stand-ins for
# it: one writes the data file of the ground truth, which must score 100% on every image and give
# every image back through the round trip; the other leaves everything as code, which must fail the
# held-out targets. Exits 77 (skipped) without cc65.
# Usage: selftest.sh D6502 WORKDIR
set -eu
d6502=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)

status=0
built=$(sh "$here/build.sh" "$work/corpus") || status=$?
[ "$status" -eq 0 ] || { echo "$built"; exit "$status"; }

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

sh "$here/scoreall.sh" "$work/perfect" "$work/corpus" >"$work/perfect.txt" ||
    { cat "$work/perfect.txt"; echo "the data files of the ground truth do not pass"; exit 1; }
images=$(wc -l <"$work/corpus/manifest.txt")
if [ "$(grep -c 'recall 100.00%  precision 100.00%' "$work/perfect.txt")" -ne "$images" ]; then
    cat "$work/perfect.txt"; echo "the data files of the ground truth do not score 100% everywhere"; exit 1
fi
if sh "$here/scoreall.sh" "$work/allcode" "$work/corpus" >"$work/allcode.txt"; then
    cat "$work/allcode.txt"; echo "a data file that leaves everything as code passes"; exit 1
fi
grep -q '^below target: ' "$work/allcode.txt" ||
    { cat "$work/allcode.txt"; echo "the held-out images below target are not named"; exit 1; }

sh "$here/../roundtrip/annotated.sh" "$d6502" "$here/../roundtrip" "$work/roundtrip" "$work/perfect" \
    >"$work/roundtrip.txt" || { cat "$work/roundtrip.txt"; exit 1; }
grep -q '^ok   csort.trace$' "$work/roundtrip.txt" ||
    { cat "$work/roundtrip.txt"; echo "the round trip did not run the tracer"; exit 1; }
echo "scorer and round trip: $images images checked with the stand-ins"
