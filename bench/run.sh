#!/usr/bin/env bash
# Builds the program and the micro-benchmarks in release mode and prints the
# figures: regex, remote names and aliases (Google Benchmark), Oniguruma on
# the same searches where it is installed, then each figure of the program
# beside its peer (bench/ratios.py): the recursive run beside find on flat,
# deep and single-directory trees, case rules beside none, start-up beside
# true and find, peak memory beside find's; then the walk on each tree shape
# (bench/walk_shapes.py; WALK_SHAPES=all adds the million-file tree, the
# trees are kept under /tmp/dravix-bench-trees for the next run).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDRAVIX_BENCH=ON -DDRAVIX_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
build-bench/dravix_bench --benchmark_min_time=0.2
# The same searches through Oniguruma, when CMake found it (libonig-dev),
# each as a ratio beside dravix's.
if [ -x build-bench/dravix_bench_onig ]; then
  python3 bench/regex_vs_onig.py build-bench/dravix_bench build-bench/dravix_bench_onig
else
  echo "SKIPPED the comparison with Oniguruma: libonig-dev is not installed"
fi
python3 bench/ratios.py build-bench/dravix "$@"
python3 bench/walk_shapes.py build-bench/dravix --shapes "${WALK_SHAPES:-flat20k,flat200k,deep20k,deep200k,camera100k,japanese20k}"
# A run with an upload record beside one without.
python3 bench/record_run.py build-bench/dravix
