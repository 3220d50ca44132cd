#!/usr/bin/env bash
# Installs what the tests need (Debian, as root), builds, and runs every test:
# the suite, the same suite under address and undefined-behaviour sanitizers,
# and the further checks that have their own scripts under scripts/.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

need=()
for pkg in cmake g++ libxxhash-dev clang libgtest-dev libbenchmark-dev libclang-rt-14-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${need[*]} (run as root to install them)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
[ -x build/dravix_tests ] || { echo "the test suite was not built (is libgtest-dev installed?)" >&2; exit 1; }
(cd build && ctest -j "$jobs" --output-on-failure)

# The optimised build the program ships as: its warnings stop the build too.
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DDRAVIX_TESTS=OFF >/dev/null
cmake --build build-release -j "$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDRAVIX_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -j "$jobs" --output-on-failure)

for check in scripts/check-*.sh; do
  [ -e "$check" ] || continue
  echo "== $check"
  bash "$check"
done
