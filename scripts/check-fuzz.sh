#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) and runs each one briefly on its seed corpus.
#   FUZZ_SECONDS=600 FUZZ_SEED=0 scripts/check-fuzz.sh    # a longer run, new random seed
# The short run uses a fixed seed, so that the test command repeats itself.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
seed=${FUZZ_SEED:-1}
jobs=$(nproc 2>/dev/null || echo 2)

if ! command -v clang++ >/dev/null; then
  echo "SKIPPED fuzzing: clang++ is not installed"
  exit 0
fi
cmake -S . -B build-fuzz -DDRAVIX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for source in fuzz/*.cc; do
  name=$(basename "$source" .cc)
  corpus="$work/$name"
  mkdir -p "$corpus"
  seeds="fuzz/corpus/${name#fuzz_}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "== $name for ${seconds}s"
  "build-fuzz/$name" -max_total_time="$seconds" -seed="$seed" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/$name-" "$corpus" 2>"$work/$name.log" || {
    tail -50 "$work/$name.log"
    mkdir -p fuzz-failures && cp "$work/$name"-* fuzz-failures/ 2>/dev/null || true
    echo "FAILED: $name (reproducers in fuzz-failures/)" >&2
    exit 1
  }
  grep -E '^(#[0-9]+\s+DONE|Done)' "$work/$name.log" | tail -1 || true
done
echo "fuzzing: all targets ran clean"
