#!/usr/bin/env bash
# Voice as two people hear it on a busy machine: two clients through the room
# server, speech-like words into one's capture and the other's playback read
# at a sound card's pace, a busy loop on every core for the middle stretch.
# Prints the mouth-to-ear delay and the dropouts (runs of exact silence inside
# words) over time, with what was late around each dropout. Figures only.
#   QV_SOAK_SECONDS=60 QV_SOAK_LOAD_START=15 QV_SOAK_LOAD_SECONDS=30 ./scripts/bench-voice.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target voice_soak
# SDL announces its disk driver on every device it opens.
build/tools/voicesoak/voice_soak "$@" 2> >(grep -v '^CRITICAL:' >&2)
