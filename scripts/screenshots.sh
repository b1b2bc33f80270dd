#!/usr/bin/env bash
# Renders the windows in fixed fixture states to build/screenshots/*.png for a
# person to look at (offscreen, over the fake native library). Uses the
# normal build in build/, configuring it when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/configure-build.sh

if [ ! -f build/build.ninja ]; then
  configure_normal_build build
fi
cmake --build build --target qv_screenshots
rm -rf build/screenshots
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  # Removed however the script ends; one given by the caller stays.
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
export XDG_RUNTIME_DIR
chmod 700 "$XDG_RUNTIME_DIR"
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy build/app/qv_screenshots build/screenshots
