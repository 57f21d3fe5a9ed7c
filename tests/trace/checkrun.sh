#!/bin/sh
# --check: the source assembled by the dialect's assembler and compared with the input, the verdict
# on standard error and in the exit status, with real assemblers where they are installed and with
# stand-ins that fail, build other bytes or are missing.
# Usage: checkrun.sh D6502TRACE IMAGE WORKDIR
set -eu
trace=$1 image=$2 work=$3
rm -rf "$work" && mkdir -p "$work/bin" && cd "$work"
name=$(basename "$image")
fail=0
expect() {  # status message command...
    want=$1 said=$2
    shift 2
    status=0
    "$@" >out.s 2>err.txt || status=$?
    if [ "$status" != "$want" ] || [ "$(cat err.txt)" != "$said" ]; then
        echo "FAIL: $*: status $status, said:"; cat err.txt; echo "wanted status $want: $said"
        fail=1
    fi
    [ -s out.s ] || { echo "FAIL: $*: no source written"; fail=1; }
}
size=$(wc -c <"$image" | tr -d ' ')
for d in acme 64tass ca65; do
    command -v "$d" >/dev/null || { echo "$d not installed: its real run skipped"; continue; }
    expect 0 "d6502trace: $image: --check: $d rebuilds the input, $size bytes" "$trace" --check --source $d -o C000 "$image"
done
# Code at the top of zero page: a forward reference to zero page, a name inside an instruction
# that runs across 0100, an absolute operand into the next page.
printf '\245\377\140\102' >zpfwd.bin
printf '\255\064\022\276\001\001\140' >zpwrap.bin
{ printf '\275\000\001\140'; head -c 252 /dev/zero; } >zpabs.bin
printf 'LABEL 00FF foo\n' >zpabs.dat
for c in "zpfwd.bin -o 00FC -e 00FC" "zpwrap.bin -o 00FF -e 00FF" "zpabs.bin -e 0 -d zpabs.dat"; do
    set -- $c
    f=$1
    shift
    n=$(wc -c <"$f" | tr -d ' ')
    for d in acme 64tass ca65; do
        command -v "$d" >/dev/null || continue
        expect 0 "d6502trace: $f: --check: $d rebuilds the input, $n bytes" "$trace" --check --source $d "$@" "$f"
    done
done
# Stand-ins: one that fails with a message, one that writes one byte too few.
printf '#!/bin/sh\necho "source.s(3): Error: no"\nexit 1\n' >bin/acme
printf '#!/bin/sh\nwhile [ "$1" != "-o" ]; do shift; done\nhead -c %s "%s" >"$2"\n' $((size - 1)) "$image" >bin/64tass
chmod +x bin/acme bin/64tass
expect 1 "d6502trace: $image: --check: acme failed (status 1): source.s(3): Error: no" \
    env PATH="$work/bin:$PATH" "$trace" --check --source acme -o C000 "$image"
expect 1 "d6502trace: $image: --check: 64tass builds $((size - 1)) bytes where the input has $size; they differ first at offset $((size - 1))" \
    env PATH="$work/bin:$PATH" "$trace" --check --source 64tass -o C000 "$image"
expect 1 "d6502trace: $image: --check: acme is not found in PATH; install it, or leave out --check" \
    env PATH="$work/none" "$trace" --check --source acme -o C000 "$image"
status=0
"$trace" --check "$image" >out.s 2>err.txt || status=$?
[ "$status" = 2 ] && grep -q -- "--check needs --source DIALECT" err.txt || { echo "FAIL: --check without --source: status $status"; fail=1; }
[ $fail = 0 ] && echo "all --check cases as expected"
exit $fail
