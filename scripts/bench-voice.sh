#!/usr/bin/env bash
# Voice as two people hear it: two clients through the room server,
# speech-like words into one's capture and the other's playback read at a
# sound card's pace, a disturbance in the middle stretch: none ("calm"), a
# busy loop on every core ("cpu"), the talker's packets each held 0-120 ms
# ("jitter"), and that jitter for a talker who hardly pauses ("continuous").
# Prints the mouth-to-ear delay before, during and after (the first 10 s and
# the rest of a 30 s window), the dropouts (runs of exact silence inside
# words) with what was late around each, then the samples at full scale when
# five loud talkers play at once. Figures only.
#   QV_SOAK_SCENARIOS="calm cpu jitter continuous" QV_SOAK_RUNS=1 ./scripts/bench-voice.sh
# Each run also takes QV_SOAK_LOAD_START, QV_SOAK_LOAD_SECONDS, QV_SOAK_AFTER_SECONDS
# and QV_SOAK_LOAD_THREADS (see tools/voicesoak/voice_soak.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/configure-build.sh
configure_normal_build build >/dev/null
cmake --build build --target voice_soak
for scenario in ${QV_SOAK_SCENARIOS:-calm cpu jitter continuous}; do
  for _ in $(seq "${QV_SOAK_RUNS:-1}"); do
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    # SDL announces its disk driver on every device it opens.
    QV_SOAK_SCENARIO="$scenario" build/tools/voicesoak/voice_soak "$@" 2> >(grep -v '^CRITICAL:' >&2)
  done
done
build/tools/voicesoak/voice_soak --loud-talkers
