#!/usr/bin/env bash
# The whole client's costs: the real program under Xvfb against the in-process
# test server (desktop_client_bench), run several times; prints the median of
# each figure, then the machine's load. Figures vary with the load; they are
# reported, never used as a gate.
#   QV_BENCH_RUNS=N          runs to take the median of (3)
#   QV_BENCH_BUILD=0         use build/ as it is, without building
#   QV_BENCH_KEEP=DIR        keep each run's figures there (run-N.txt); the
#                            median then covers every run-*.txt in DIR
#   QV_BENCH_IDLE_SECONDS, QV_BENCH_FLOOD_SECONDS, QV_BENCH_BELOW_SECONDS,
#   QV_BENCH_PARTS           passed on (see tests/desktop_client/desktop_client_bench.cpp)
# A quick look: QV_BENCH_RUNS=1 QV_BENCH_IDLE_SECONDS=5 QV_BENCH_FLOOD_SECONDS=10 scripts/bench-client.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/configure-build.sh
runs="${QV_BENCH_RUNS:-3}"
if [ "${QV_BENCH_BUILD:-1}" != 0 ]; then
  configure_normal_build build >/dev/null
  cmake --build build --target quorvelle desktop_client_bench >/dev/null
fi
bench=build/tests/desktop_client/desktop_client_bench
[ -x "$bench" ] || { echo "bench-client: $bench is missing (build it first)" >&2; exit 1; }

runtime="$(mktemp -d)"
if [ -n "${QV_BENCH_KEEP:-}" ]; then
  results="$QV_BENCH_KEEP"
  mkdir -p "$results"
  trap 'rm -rf "$runtime"' EXIT
else
  results="$(mktemp -d)"
  trap 'rm -rf "$runtime" "$results"' EXIT
fi
first=$(( $(find "$results" -maxdepth 1 -name 'run-*.txt' | wc -l) + 1 ))
for run in $(seq "$first" $((first + runs - 1))); do
  echo "run $run" >&2
  XDG_RUNTIME_DIR="$runtime" SDL_AUDIODRIVER=dummy \
    xvfb-run -a -s '-screen 0 1280x800x24' "$bench" >"$results/run-$run.txt" ||
    echo "bench-client: run $run failed; its figures are kept as far as they go" >&2
done

echo "# median of $(find "$results" -maxdepth 1 -name 'run-*.txt' | wc -l) runs (-1: the window did not answer within 60 s)"
# Figures in the order the first run printed them; per figure the median of
# the runs that printed it.
awk '{ if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } values[$1] = values[$1] " " $2 }
     END { for (i = 1; i <= n; ++i) print order[i], values[order[i]] }' "$results"/run-*.txt |
  while read -r name rest; do
    median="$(printf '%s\n' $rest | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
    printf '%-60s %s\n' "$name" "$median"
  done
echo "# $(date -u) on $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
