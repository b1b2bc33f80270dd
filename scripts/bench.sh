#!/usr/bin/env bash
# Builds the project and runs every benchmark program. Figures vary with the
# machine's load; they are reported, never used as a gate.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/configure-build.sh
configure_normal_build build
cmake --build build -j "$(nproc)"
while read -r bench; do
  [ -n "$bench" ] || continue
  printf '\n==== %s\n' "$(basename "$bench")"
  "$bench" --benchmark_min_time=0.2 "$@"
done < build/benchmarks.txt
