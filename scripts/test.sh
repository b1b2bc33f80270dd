#!/usr/bin/env bash
# Builds everything and runs every check CI runs:
#   1. the normal build (gcc, warnings as errors), qmllint over the QML, all
#      tests through ctest, and the window screenshots; the tests labelled
#      "xvfb" (the desktop client end to end) start their program under
#      `xvfb-run -a`, so they need no display of their own; the build also
#      parses each library and test folder compiled in several batches as
#      one batch, which fails on two files declaring the same file-scope
#      name (QV_ONE_BATCH_CHECK, cmake/QvUnity.cmake);
#   2. a clang build with AddressSanitizer + UndefinedBehaviorSanitizer and
#      libFuzzer instrumentation: all tests again, then a short run of every
#      fuzz target over its seed corpus;
#   3. a ThreadSanitizer build of the tests labelled "threaded" (the native
#      half's threads, sound files played from several threads, the view
#      model over the real library: the hand-over of events from the network
#      thread and sounds played into a running engine), building only what
#      they need.
# Build folders: build/, build-asan/, build-tsan/ (kept between runs).
# All three compile the libraries and the test programs in batches of
# sources (QV_UNITY_BUILD, the default; see cmake/QvUnity.cmake), which takes
# the compile time to about half; the one-batch check runs in the first only,
# as the names clash alike whatever the compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/configure-build.sh

jobs=${QV_JOBS:-$(nproc)}
# The tests wait on X, the accessibility bus and the network as much as they
# compute, so one test more than there are jobs keeps the processors busy
# (two cores: 85 s to 66 s for the normal build's tests).
test_jobs=$((jobs + 1))
fuzz_seconds=${QV_FUZZ_SECONDS:-10}
# Folders this script makes are removed however it ends.
scratch=$(mktemp -d)
made_runtime_dir=
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  made_runtime_dir=$XDG_RUNTIME_DIR
fi
export XDG_RUNTIME_DIR
chmod 700 "$XDG_RUNTIME_DIR"
cleanup() { rm -rf "$scratch" ${made_runtime_dir:+"$made_runtime_dir"}; }
trap cleanup EXIT

started=$SECONDS
step() { printf '\n==== [%dm%02ds] %s\n' $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)) "$*"; }

step "normal build"
configure_normal_build build
cmake --build build -j "$jobs"
# qmllint over every QML file: a lint error fails the run.
cmake --build build --target all_qmllint
ln -sf build/compile_commands.json compile_commands.json
ctest --test-dir build --output-on-failure -j "$test_jobs"

step "screenshots of the windows (build/screenshots/)"
scripts/screenshots.sh

step "AddressSanitizer + UndefinedBehaviorSanitizer build (clang, fuzz targets)"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DQV_WERROR=ON -DQV_UNITY_BUILD=ON -DQV_SANITIZE=address \
  -DQV_FUZZ=ON -DQV_BUILD_BENCHMARKS=OFF -DQV_ONE_BATCH_CHECK=OFF -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$test_jobs"

step "fuzz smoke runs (${fuzz_seconds}s each, $jobs at a time)"
# One fuzz target over a copy of its seed corpus; a target without seeds fails.
fuzz_one() {
  local fuzzer=$1 corpus=$2 name work log
  name=$(basename "$fuzzer")
  work="$scratch/fuzz-$name"
  log="$work.log"
  if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
    echo "-- $name FAILED: no seed corpus in $corpus"
    return 1
  fi
  mkdir -p "$work"
  cp -r "$corpus"/. "$work"/
  if "$fuzzer" -max_total_time="$fuzz_seconds" "$work" >"$log" 2>&1; then
    echo "-- $name: $(grep -E '^Done [0-9]+ runs' "$log" || echo done)"
  else
    cat "$log"
    echo "-- $name FAILED"
    return 1
  fi
}
export -f fuzz_one
export scratch fuzz_seconds
grep -v '^[[:space:]]*$' build-asan/fuzzers.txt | xargs -P "$jobs" -L 1 bash -c 'fuzz_one "$0" "$1"'

step "ThreadSanitizer build of the threaded tests"
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DQV_WERROR=ON -DQV_UNITY_BUILD=ON -DQV_SANITIZE=thread \
  -DQV_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
cmake --build build-tsan -j "$jobs" --target qv_threaded_tests
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threaded

step "all checks passed"
