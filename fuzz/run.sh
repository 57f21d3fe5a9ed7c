#!/usr/bin/env bash
# Builds fuzz_d6502 with clang (libFuzzer, ASan, UBSan) and fuzzes for SECONDS (default 60) on one core.
# usage: fuzz/run.sh [SECONDS [LIBFUZZER-FLAG...]]
# Each run starts from the seed corpus (written from the test fixtures into a scratch directory that is
# removed afterwards) with -seed=1, so one run cannot change the next; a later -seed=N among the flags
# wins. D6502_FUZZ_CORPUS=DIR keeps a corpus that grows from run to run instead (fuzz/corpus/ is ignored
# by git), the seeds written into it first. Crashes, leaks and hangs are written to fuzz/findings/.
# The build goes to build-fuzz/ (D6502_FUZZ_BUILD to change it).
set -euo pipefail
seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${D6502_FUZZ_BUILD:-$root/build-fuzz}
mkdir -p "$build" "$root/fuzz/findings"

if [ -n "${D6502_FUZZ_CORPUS:-}" ]; then
  corpus=$D6502_FUZZ_CORPUS
else
  corpus=$(mktemp -d "${TMPDIR:-/tmp}/d6502-corpus.XXXXXX")
  trap 'rm -rf "$corpus"' EXIT
fi

sources=()
for f in "$root"/src/*/*.cpp; do
  case "$f" in "$root/src/driver/main.cpp" | "$root"/src/trace/*) ;; *) sources+=("$f") ;; esac
done
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -Wall -Wextra -Werror -Wformat=2 \
  -DD6502_VERSION='"fuzz"' -I "$root/include" -I "$root/tests" "${sources[@]}" \
  "$root/tests/support/testsupport.cpp" "$root/fuzz/fuzz_d6502.cpp" -o "$build/fuzz_d6502"

python3 "$root/fuzz/seeds.py" "$root" "$corpus"

# The table-limit seeds are about 15 KB; -max_len lets mutations keep that size.
cd "$build"
"$build/fuzz_d6502" -seed=1 -max_total_time="$seconds" -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/fuzz/d6502.dict" -artifact_prefix="$root/fuzz/findings/" -print_final_stats=1 \
  "$@" "$corpus"
