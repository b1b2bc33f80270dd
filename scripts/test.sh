#!/usr/bin/env bash
# Builds everything and runs every check CI runs:
#   1. the normal build (gcc, warnings as errors), qmllint over the QML, all
#      tests through ctest, and the window screenshots;
#   2. a clang build with AddressSanitizer + UndefinedBehaviorSanitizer and
#      libFuzzer instrumentation: all tests again, then a short run of every
#      fuzz target over its seed corpus;
#   3. a ThreadSanitizer build of the native half: the threaded tests.
# Build folders: build/, build-asan/, build-tsan/ (kept between runs).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${QV_JOBS:-$(nproc)}
fuzz_seconds=${QV_FUZZ_SECONDS:-10}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

started=$SECONDS
step() { printf '\n==== [%dm%02ds] %s\n' $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)) "$*"; }

step "normal build"
cmake -S . -B build -G Ninja -DQV_WERROR=ON -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
# qmllint over every QML file: a lint error fails the run.
cmake --build build --target all_qmllint
ln -sf build/compile_commands.json compile_commands.json
ctest --test-dir build --output-on-failure -j "$jobs"

step "screenshots of the windows (build/screenshots/)"
scripts/screenshots.sh

step "AddressSanitizer + UndefinedBehaviorSanitizer build (clang, fuzz targets)"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DQV_WERROR=ON -DQV_SANITIZE=address -DQV_FUZZ=ON \
  -DQV_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

step "fuzz smoke runs (${fuzz_seconds}s each)"
while read -r fuzzer corpus; do
  [ -n "$fuzzer" ] || continue
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  log="$work.log"
  if "$fuzzer" -max_total_time="$fuzz_seconds" "$work" >"$log" 2>&1; then
    echo "-- $(basename "$fuzzer"): $(grep -E '^Done [0-9]+ runs' "$log" || echo done)"
  else
    cat "$log"
    echo "-- $(basename "$fuzzer") FAILED"
    exit 1
  fi
  rm -rf "$work" "$log"
done < build-asan/fuzzers.txt

step "ThreadSanitizer build of the native half"
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DQV_WERROR=ON -DQV_SANITIZE=thread -DQV_BUILD_APP=OFF \
  -DQV_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threaded

step "all checks passed"
