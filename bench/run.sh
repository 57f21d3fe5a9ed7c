#!/usr/bin/env bash
# Measures d6502 and d6502trace against their speed and memory targets and prints one line per figure
# with its ratio. It only measures: it exits 0 whether or not a target is met, and non-zero when a step
# fails, the listing differs from the reference writer's or d6502 does not take the tracer's data file
# whole.
#
#   bench/run.sh [--small]      D6502=path, D6502TRACE=path override the binaries (default build/d6502,
#                               build/d6502trace); BENCH_TIMER=date times without hyperfine even where
#                               it is installed
#
# The tracer's figures run on memory images of 16, 32 and 64 KiB at 0000 made of the corpus programs
# (tests/corpus/build.sh, which needs cc65: without it they are skipped), each at its own load address
# where that is free and relinked copies of the C programs in the space left, with every program's
# start given as -e: the tracer's time on 64 KiB against d6502's listing of it with the data file the
# tracer wrote, and the tracer's time per KiB at each size.
#
# Then the tracer's worst cases, one run each with its time and peak RSS: 64 KiB of FF, random
# 64 KiB images, many indexed loads, calls to routines that take inline data, a symbol file at the
# size bound, 64 KiB of zeros whose every word names a place, 64 KiB of one printable byte, the
# tracer's directives given again and again (code ranges, entries, tables), .t64 and .d64
# directories of thousands of programs, and a data file given back as hints.
#
# --small uses small inputs and few runs, so that CI can run it in seconds. Without hyperfine the
# times are batch means taken with date. It installs nothing: a figure whose tool is missing
# (hyperfine, /usr/bin/time, valgrind, cc65) is skipped or coarser. Inputs, logs and profiles go to
# bench/out/.
set -euo pipefail
case "${D6502:-}" in ""|/*) ;; *) D6502=$PWD/$D6502 ;; esac
case "${D6502TRACE:-}" in ""|/*) ;; *) D6502TRACE=$PWD/$D6502TRACE ;; esac
cd "$(dirname "$0")/.."

small=0
case "${1:-}" in
  --small) small=1 ;;
  "") ;;
  *) echo "usage: bench/run.sh [--small]" >&2; exit 2 ;;
esac

out=bench/out
mkdir -p "$out"
rm -f "$out"/*.csv "$out"/*.log

fail() { echo "bench: FAILED: $*" >&2; exit 1; }

if [ "$small" = 1 ]; then
  plainsize=$((256 << 10)); tablesize=$((64 << 10)); rsssmall=$((1 << 20)); rssbig=$((16 << 20))
  cgsize=$plainsize
  plainruns=10; tableruns=10; startruns=50; traceruns=5
else
  plainsize=$((16 << 20)); tablesize=$((1 << 20)); rsssmall=$((1 << 20)); rssbig=$((256 << 20))
  cgsize=$((1 << 20))
  plainruns=10; tableruns=20; startruns=300; traceruns=30
fi

sizename() {
  local n=$1
  if [ $((n % (1 << 20))) = 0 ]; then echo "$((n >> 20))MiB"
  elif [ $((n % (1 << 10))) = 0 ]; then echo "$((n >> 10))KiB"
  else echo "$n bytes"; fi
}

# ---- tools: it installs nothing (.ci/run does); what is missing is skipped, or it stops ----
command -v cc >/dev/null || fail "no C compiler (cc)"
command -v python3 >/dev/null || fail "no python3 (it makes the inputs)"
havetime=0
[ -x /usr/bin/time ] && havetime=1
havehf=0
if [ "${BENCH_TIMER:-}" = date ]; then :
elif command -v hyperfine >/dev/null; then havehf=1
elif [ "$small" = 0 ]; then
  echo "bench: hyperfine is not installed: timing with date (batch means), which is coarser" >&2
fi
# The lines by which d6502 says it did not take a data file whole, from their one owner.
readermessages=$(python3 tests/support/readermessages.py --regex) || fail "the list of d6502's messages"
havevg=0
command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null && havevg=1

# ---- the programs and the reference writer ----
tracer=${D6502TRACE:-build/d6502trace}
if [ -n "${D6502:-}" ]; then
  d6502=$D6502
  [ -x "$d6502" ] || fail "D6502=$d6502 is not an executable"
else
  d6502=build/d6502
  if [ ! -x "$d6502" ] || { [ -z "${D6502TRACE:-}" ] && [ ! -x "$tracer" ]; }; then
    # The first command of the README's Quick start.
    # shellcheck disable=SC2016  # the backquotes are the README's, not an expansion
    buildcmd=$(sed -n '/^## Quick start/,/^## /p' README.md | sed -n '/^```sh$/,/^```$/p' | grep -v '^```' | sed -n 1p)
    [ -n "$buildcmd" ] || fail "no build command in README.md"
    echo "bench: building: $buildcmd"
    bash -c "$buildcmd" >"$out/build.log" 2>&1 || { tail -20 "$out/build.log" >&2; fail "build"; }
    [ -x "$d6502" ] || fail "the build made no $d6502"
  fi
fi
case "$d6502" in /*) ;; *) d6502=./$d6502 ;; esac
[ -x "$tracer" ] || fail "no d6502trace at $tracer (D6502TRACE=path to give one)"
case "$tracer" in /*) ;; *) tracer=./$tracer ;; esac

ref=$out/refwriter
cc -O2 -Wall -Wextra -Werror -Wformat=2 -o "$ref" bench/refwriter.c || fail "building the reference writer"

# ---- inputs (fixed seeds, so every run lists the same bytes) ----
gen() { python3 bench/gen.py "$@"; }
gen bytes 6502 "$plainsize" >"$out/plain.bin"
gen bytes 6510 "$tablesize" >"$out/tables.bin"
gen bytes 65816 10 >"$out/tiny.bin"
if [ "$cgsize" = "$plainsize" ]; then cp "$out/plain.bin" "$out/callgrind.bin"
else gen bytes 6502 "$cgsize" >"$out/callgrind.bin"; fi
"$ref" "$out/tables.bin" >"$out/tables.lst"
gen datafile "$out/tables.lst" >"$out/tables.dat"

# ---- the listings must agree before anything is timed ----
samelisting() {  # input
  local diffs
  if ! diffs=$("$d6502" "$1" | cmp - <("$ref" "$1") 2>&1); then
    echo "$diffs" >&2
    fail "d6502 and the reference writer differ on $1"
  fi
}
for f in plain tables tiny callgrind; do samelisting "$out/$f.bin"; done

# The tables case counts only if every entry is accepted and placed.
"$d6502" "$out/tables.bin" "$out/tables.dat" >"$out/tables.out" || fail "d6502 with the data file"
count() { grep -ac -- "$1" "$out/tables.out" || true; }
[ "$(count ' EQU \$')" = 999 ] || fail "tables: expected 999 equate lines, got $(count ' EQU \$')"
[ "$(count '^\*\*\* block ')" = 999 ] || fail "tables: expected 999 comment lines, got $(count '^\*\*\* block ')"
[ "$(count ';note ')" = 999 ] || fail "tables: expected 999 placed comments, got $(count ';note ')"
[ "$(count '^L[0-9][0-9][0-9]_[0-9A-F]*.*:$')" -ge 333 ] || fail "tables: too few label lines"
if grep -aqE "$readermessages" "$out/tables.out"; then
  grep -aE "$readermessages" "$out/tables.out" | head -5 >&2
  fail "tables: the data file was not taken whole"
fi

# ---- timing ----
# timeit NAME WARMUP RUNS CMD... runs each CMD (a string split on blanks) with its output to /dev/null
# and sets times[] to the median wall time of each, in milliseconds.
times=()
timeit() {
  local name=$1 warmup=$2 runs=$3; shift 3
  times=()
  if [ "$havehf" = 1 ]; then
    hyperfine -N --style basic --warmup "$warmup" --runs "$runs" --export-csv "$out/$name.csv" "$@" \
      >"$out/$name.log" 2>&1 || { cat "$out/$name.log" >&2; fail "timing $name"; }
    local t
    while read -r t; do times+=("$t"); done < <(awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "median") c = i; next }
                                                        { printf "%.4f\n", $c * 1000 }' "$out/$name.csv")
  else
    # Without hyperfine: the mean of a batch of runs, timed as a whole so that date's own cost hardly counts.
    local cmd i t0 t1
    for cmd in "$@"; do
      for ((i = 0; i < warmup; i++)); do $cmd >/dev/null 2>&1 || fail "timing $name: $cmd"; done
      t0=$(date +%s%N)
      for ((i = 0; i < runs; i++)); do $cmd >/dev/null 2>&1 || fail "timing $name: $cmd"; done
      t1=$(date +%s%N)
      times+=("$(awk -v a="$t0" -v b="$t1" -v n="$runs" 'BEGIN { printf "%.4f", (b - a) / n / 1e6 }')")
    done
  fi
  [ ${#times[@]} = $# ] || fail "timing $name: expected $# results, got ${#times[@]}"
}

verdict() {  # value op target
  awk -v v="$1" -v t="$3" -v op="$2" 'BEGIN { ok = (op == "<=") ? v <= t : v < t; print ok ? "met" : "MISSED" }'
}

report=()
say() { echo "$1"; report+=("$1"); }

how=hyperfine; [ "$havehf" = 1 ] || how="date, batch mean"
echo "bench: $(nproc) cores; d6502 = $d6502; timing by $how; inputs in $out/"

pn=$(sizename "$plainsize")
timeit plain 2 "$plainruns" "$d6502 $out/plain.bin" "$ref $out/plain.bin"
tplain=${times[0]}; tref=${times[1]}
r=$(awk -v a="$tplain" -v b="$tref" 'BEGIN { printf "%.2f", a / b }')
say "plain $pn: d6502 $(printf %.1f "$tplain") ms, reference $(printf %.1f "$tref") ms, ratio $r (target <= 1.5) $(verdict "$r" "<=" 1.5)"

tn=$(sizename "$tablesize")
timeit tables 3 "$tableruns" "$d6502 $out/tables.bin $out/tables.dat" "$d6502 $out/tables.bin"
ttab=${times[0]}; tsame=${times[1]}
read -r nstab nsplain nssame r < <(awk -v t="$ttab" -v tb="$tablesize" -v p="$tplain" -v pb="$plainsize" -v s="$tsame" \
  'BEGIN { a = t * 1e6 / tb; b = p * 1e6 / pb; c = s * 1e6 / tb; printf "%.2f %.2f %.2f %.2f\n", a, b, c, a / b }')
say "tables $tn: d6502 $(printf %.1f "$ttab") ms = $nstab ns/byte, plain $pn $nsplain ns/byte, ratio $r (target <= 2) $(verdict "$r" "<=" 2); plain on the same $tn: $nssame ns/byte"

rss() {  # size -> max RSS in KiB of a listing of that many bytes streamed through a pipe
  gen bytes 65816 "$1" | /usr/bin/time -v -o "$out/rss-$1.txt" "$d6502" /dev/stdin >/dev/null ||
    fail "memory run on $(sizename "$1")"
  awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$out/rss-$1.txt"
}
if [ "$havetime" = 1 ]; then
  kbig=$(rss "$rssbig"); ksmall=$(rss "$rsssmall")
  read -r mbig msmall mdiff < <(awk -v b="$kbig" -v s="$ksmall" 'BEGIN { printf "%.2f %.2f %.2f\n", b / 1024, s / 1024, (b - s) / 1024 }')
  say "peak RSS: $(sizename "$rssbig") $mbig MiB, $(sizename "$rsssmall") $msmall MiB, difference $mdiff MiB (target <= 1 MiB) $(verdict "$mdiff" "<=" 1)"
else
  say "peak RSS: skipped, /usr/bin/time is not installed (Debian package time)"
fi

timeit startup 20 "$startruns" "/bin/true" "$d6502 list" "$d6502 $out/tiny.bin"
ttrue=${times[0]}
for k in 1 2; do
  what="list"; [ "$k" = 2 ] && what="10-byte listing"
  r=$(awk -v a="${times[$k]}" -v b="$ttrue" 'BEGIN { printf "%.2f", a / b }')
  say "start-up $what: d6502 $(printf %.2f "${times[$k]}") ms, /bin/true $(printf %.2f "$ttrue") ms, ratio $r (target <= 2) $(verdict "$r" "<=" 2)"
done

# ---- the tracer ----
tracesizes=(16 32 64)
havecorpus=0
if command -v cc65 >/dev/null && command -v ca65 >/dev/null && command -v ld65 >/dev/null; then
  sh tests/corpus/build.sh "$out/corpus" >"$out/corpus.log" 2>&1 || { tail "$out/corpus.log" >&2; fail "building the corpus"; }
  havecorpus=1
fi
if [ "$havecorpus" = 1 ]; then
  traceopts=()
  for k in "${tracesizes[@]}"; do
    traceopts+=("$(gen memory "$out/corpus" "${k}K" "$out/trace$k.bin")") || fail "the ${k} KiB memory image"
    # shellcheck disable=SC2086  # the options are words
    "$tracer" --raw ${traceopts[-1]} "$out/trace$k.bin" >"$out/trace$k.dat" 2>"$out/trace$k.log" ||
      { cat "$out/trace$k.log" >&2; fail "d6502trace on the $k KiB image"; }
    "$d6502" "$out/trace$k.bin" "$out/trace$k.dat" >"$out/trace$k.lst" 2>&1 || fail "d6502 with the tracer's $k KiB data file"
    if grep -aqE "$readermessages" "$out/trace$k.lst"; then
      grep -aE "$readermessages" "$out/trace$k.lst" | head -5 >&2
      fail "d6502 did not take the tracer's $k KiB data file whole"
    fi
  done
  timeit trace 3 "$traceruns" "$tracer --raw ${traceopts[2]} $out/trace64.bin" "$d6502 $out/trace64.bin $out/trace64.dat"
  r=$(awk -v a="${times[0]}" -v b="${times[1]}" 'BEGIN { printf "%.2f", a / b }')
  say "tracer 64KiB of corpus code: d6502trace $(printf %.1f "${times[0]}") ms, d6502 listing it with that data file $(printf %.1f "${times[1]}") ms, ratio $r (target <= 5) $(verdict "$r" "<=" 5)"
  timeit tracelinear 3 "$traceruns" "$tracer --raw ${traceopts[0]} $out/trace16.bin" \
    "$tracer --raw ${traceopts[1]} $out/trace32.bin" "$tracer --raw ${traceopts[2]} $out/trace64.bin"
  read -r p16 p32 p64 r < <(awk -v a="${times[0]}" -v b="${times[1]}" -v c="${times[2]}" \
    'BEGIN { printf "%.3f %.3f %.3f %.2f\n", a / 16, b / 32, c / 64, (c / 64) / (a / 16) }')
  say "tracer linearity: $p16 ms/KiB at 16KiB, $p32 at 32KiB, $p64 at 64KiB, ratio 64K/16K $r (target <= 1.5) $(verdict "$r" "<=" 1.5)"
else
  say "tracer 64KiB of corpus code: skipped, cc65 is not installed (the corpus needs it)"
  say "tracer linearity: skipped, cc65 is not installed (the corpus needs it)"
fi

# ---- the tracer's worst cases: an input built against each of its bounds, one run each ----
# Each runs under a time limit and an address-space limit of 1 GiB, so that an input that still
# runs away costs the machine neither; the target is 1 s and 64 MiB for any 64 KiB image.
worstlimit=60; [ "$small" = 1 ] && worstlimit=10
worst() {  # name image option...
  local name=$1 img=$2 status=0 secs kb
  shift 2
  (ulimit -v $((1 << 20)) && exec /usr/bin/time -f "%e %M" -o "$out/worst-$name.time" timeout "$worstlimit" \
    "$tracer" "$@" "$img") >"$out/worst-$name.dat" 2>"$out/worst-$name.log" || status=$?
  if [ "$status" = 124 ]; then
    say "tracer worst case $name: did not finish in $worstlimit s (target <= 1000 ms) MISSED"
    return
  fi
  if [ "$status" = 1 ] && grep -q "not enough memory" "$out/worst-$name.log"; then
    say "tracer worst case $name: more than the 1 GiB address-space limit (target <= 64 MiB) MISSED"
    return
  fi
  [ "$status" = 0 ] || { cat "$out/worst-$name.log" >&2; fail "d6502trace on the worst case $name (status $status)"; }
  "$d6502" "$img" "$out/worst-$name.dat" >"$out/worst-$name.lst" 2>&1 || fail "d6502 with the data file of the worst case $name"
  if grep -aqE '^(Error|More than one ORG|Too many |duplicate label)|out of order$' "$out/worst-$name.lst"; then
    grep -aE '^(Error|More than one ORG|Too many |duplicate label)|out of order$' "$out/worst-$name.lst" | head -5 >&2
    fail "d6502 did not take the data file of the worst case $name whole"
  fi
  read -r secs kb <"$out/worst-$name.time"
  local ms mib
  ms=$(awk -v s="$secs" 'BEGIN { printf "%.0f", s * 1000 }')
  mib=$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')
  say "tracer worst case $name: $ms ms (target <= 1000) $(verdict "$ms" "<=" 1000)"
  say "tracer worst case $name: peak RSS $mib MiB (target <= 64) $(verdict "$mib" "<=" 64)"
}
for k in ff indexed inline symbols codes entries tables; do gen worst "$k" "$out/worst-$k.in"; done
gen bytes 1986 64K >"$out/worst-random1.in"
gen bytes 2026 64K >"$out/worst-random2.in"
worst ff "$out/worst-ff.in" --raw
worst random1 "$out/worst-random1.in" --raw
worst random2 "$out/worst-random2.in" --raw
worst indexed "$out/worst-indexed.in" --raw
worst inline "$out/worst-inline.in" --raw
worst symbols "$out/worst-random1.in" --raw -s "$out/worst-symbols.in"
# Zeros at 0000 with a name for 0000: every word of the image points at a named place.
head -c 65536 /dev/zero >"$out/worst-zeros.in"
printf 'zero = $0000\none = $0001\n' >"$out/worst-zeros.sym"
worst zeros "$out/worst-zeros.in" --raw -o 0000 -s "$out/worst-zeros.sym"
# 64 KiB of one printable byte: a run of text that no end mark ends.
head -c 65536 /dev/zero | tr '\0' '`' >"$out/worst-printable.in"
worst printable "$out/worst-printable.in" --raw
# The tracer's directives given without measure: code ranges, entries, tables.
for k in codes entries tables; do worst "$k" "$out/worst-random1.in" --raw -s "$out/worst-$k.in"; done
# Containers whose directories hold thousands of programs of 64 KiB: listed, and one taken and carved.
worstcontainer() {  # name file
  local name=$1 file=$2 secs kb ms mib
  for what in list take; do
    if [ "$what" = list ]; then set -- --list; else set -- --carve "$out/worst-$name.prg"; fi
    (ulimit -v $((1 << 20)) && exec /usr/bin/time -f "%e %M" -o "$out/worst-$name-$what.time" timeout "$worstlimit" \
      "$tracer" "$@" "$file") >"$out/worst-$name-$what.out" 2>"$out/worst-$name-$what.log" ||
      { say "tracer worst case $name ($what): failed or ran out of time or memory MISSED"; continue; }
    read -r secs kb <"$out/worst-$name-$what.time"
    ms=$(awk -v s="$secs" 'BEGIN { printf "%.0f", s * 1000 }')
    mib=$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')
    say "tracer worst case $name ($what): $ms ms (target <= 1000) $(verdict "$ms" "<=" 1000)"
    say "tracer worst case $name ($what): peak RSS $mib MiB (target <= 64) $(verdict "$mib" "<=" 64)"
  done
  "$d6502" "$out/worst-$name.prg" "$out/worst-$name-take.out" >"$out/worst-$name.lst" 2>&1 ||
    fail "d6502 with the data file of the worst case $name"
}
for k in t64dir d64dir; do gen worst "$k" "$out/worst-$k.in"; worstcontainer "$k" "$out/worst-$k.in"; done
# The README's loop: the data file written for an image given back as its hints.
if [ -s "$out/worst-random1.dat" ]; then worst rehinted "$out/worst-random1.in" --raw -d "$out/worst-random1.dat"; fi

cn=$(sizename "$cgsize")
if [ "$havevg" = 1 ]; then
  cgout=$out/callgrind.plain.out
  valgrind --tool=callgrind --dump-instr=no --callgrind-out-file="$cgout" "$d6502" "$out/callgrind.bin" \
    >/dev/null 2>"$out/callgrind.log" || { tail "$out/callgrind.log" >&2; fail "callgrind"; }
  ir=$(awk '/^(summary|totals):/ { print $2; exit }' "$cgout")
  [ -n "$ir" ] || fail "callgrind: no instruction count in $cgout"
  callgrind_annotate "$cgout" >"$out/callgrind.plain.txt" 2>/dev/null || fail "callgrind_annotate"
  ipb=$(awk -v i="$ir" -v n="$cgsize" 'BEGIN { printf "%.1f", i / n }')
  say "instructions plain $cn: $ipb per byte ($ir in all, start-up included) (target <= 60) $(verdict "$ipb" "<=" 60); profile in $out/callgrind.plain.txt"
  # The three costliest functions, so that a CI log already shows where the instructions go.
  awk '/file:function/ { on = 1; getline; next } on && NF == 0 { exit }
       on { sub(/ \[[^]]*\]$/, ""); print "  " substr($0, 1, 150) }' "$out/callgrind.plain.txt" | head -3
else
  say "instructions plain $cn: skipped, valgrind is not installed"
fi

met=$(printf '%s\n' "${report[@]}" | grep -c ' met' || true)
missed=$(printf '%s\n' "${report[@]}" | grep -c ' MISSED' || true)
echo "bench: $met targets met, $missed missed"
