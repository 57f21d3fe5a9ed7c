#!/usr/bin/env bash
# Builds fuzz_d6502 with clang (libFuzzer, ASan, UBSan) and fuzzes for SECONDS (default 60) on one core.
# usage: fuzz/run.sh [SECONDS [LIBFUZZER-FLAG...]]
# The corpus grows in fuzz/corpus/, seeded from the test fixtures on every run; crashes, leaks and
# hangs are written to fuzz/findings/. The build goes to build-fuzz/ (D6502_FUZZ_BUILD to change it).
set -euo pipefail
seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${D6502_FUZZ_BUILD:-$root/build-fuzz}
mkdir -p "$build" "$root/fuzz/corpus" "$root/fuzz/findings"

sources=()
for f in "$root"/src/*/*.cpp; do
  [ "$f" = "$root/src/driver/main.cpp" ] || sources+=("$f")
done
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -Wall -Wextra -Werror -Wformat=2 \
  -DD6502_VERSION='"fuzz"' -I "$root/include" -I "$root/tests" "${sources[@]}" \
  "$root/tests/support/testsupport.cpp" "$root/fuzz/fuzz_d6502.cpp" -o "$build/fuzz_d6502"

python3 "$root/fuzz/seeds.py" "$root" "$root/fuzz/corpus"

# The table-limit seeds are about 15 KB; -max_len lets mutations keep that size.
cd "$build"
exec "$build/fuzz_d6502" -max_total_time="$seconds" -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/fuzz/d6502.dict" -artifact_prefix="$root/fuzz/findings/" -print_final_stats=1 \
  "$@" "$root/fuzz/corpus"
