#!/usr/bin/env bash
# Builds fuzz_d6502 and fuzz_trace with clang (libFuzzer, ASan, UBSan) and fuzzes each for SECONDS/2
# (SECONDS defaults to 60) on one core, one after the other.
# usage: fuzz/run.sh [SECONDS [LIBFUZZER-FLAG...]]
# Each run starts from its seed corpus (written from the test fixtures and the examples into a scratch
# directory that is removed afterwards) with -seed=1, so one run cannot change the next; a later
# -seed=N among the flags wins. D6502_FUZZ_CORPUS=DIR keeps corpora that grow from run to run instead
# (DIR/d6502 and DIR/trace; fuzz/corpus/ is ignored by git), the seeds written into them first.
# Crashes, leaks and hangs are written to fuzz/findings/ (fuzz/findings/trace- for the tracer's).
# The build goes to build-fuzz/ (D6502_FUZZ_BUILD to change it).
set -euo pipefail
seconds=${1:-60}
shift || true
half=$(( (seconds + 1) / 2 ))
root=$(cd "$(dirname "$0")/.." && pwd)
build=${D6502_FUZZ_BUILD:-$root/build-fuzz}
mkdir -p "$build" "$root/fuzz/findings"

if [ -n "${D6502_FUZZ_CORPUS:-}" ]; then
  corpus=$D6502_FUZZ_CORPUS
else
  corpus=$(mktemp -d "${TMPDIR:-/tmp}/d6502-corpus.XXXXXX")
  trap 'rm -rf "$corpus"' EXIT
fi

# The fuzz targets are CMake's, built from the same libraries as the programs.
CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DD6502_FUZZ=ON -DD6502_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target fuzz_d6502 fuzz_trace >/dev/null

python3 "$root/fuzz/seeds.py" "$root" "$corpus/d6502"
python3 "$root/fuzz/seeds.py" --trace "$root" "$corpus/trace"

cd "$build"
# The table-limit seeds are about 15 KB; -max_len lets mutations keep that size.
"$build/fuzz_d6502" -seed=1 -max_total_time="$half" -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/fuzz/d6502.dict" -artifact_prefix="$root/fuzz/findings/" -print_final_stats=1 \
  "$@" "$corpus/d6502"
"$build/fuzz_trace" -seed=1 -max_total_time="$half" -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/fuzz/trace.dict" -artifact_prefix="$root/fuzz/findings/trace-" -print_final_stats=1 \
  "$@" "$corpus/trace"
