#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer into build-fuzz/ and runs the match-expression
# target for a bounded time: scripts/fuzz.sh [seconds, default 60]. The corpus stays in
# build-fuzz/corpus between runs; a finding is written to build-fuzz/ and fails the script.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$top/build-fuzz"

# clang's libFuzzer on top of what the build needs.
"$top/scripts/install-deps.sh" clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S "$top/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel

corpus="$build/corpus/match_expression"
if [ ! -d "$corpus" ]; then
  mkdir -p "$corpus"
  # Seeds: locale byte, expression, NUL, text.
  i=0
  for seed in '>5 & <10\0007' '*abc*\000xabcx' '!a*&!b*\000carl' '>1/15/2005\00012/1/2004 9:00:00 AM' \
              'a*;b*&*x\000box' '<=.\0000' '>=1e3\0001000.0' '*!*?*!\000abc'; do
    printf "\000$seed" >"$corpus/seed$i"
    i=$((i + 1))
  done
fi

cd "$build"
./fuzz_match_expression -max_total_time="$seconds" -timeout=10 -artifact_prefix="$build/" \
  -print_final_stats=1 "$corpus"
