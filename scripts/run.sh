#!/usr/bin/env bash
# Builds the test server and starts it in room mode (channels, users, chat and
# the resident user Echo) on UDP port 9987, dual-stack (IPv6 and IPv4), so a
# client can reach it as localhost, 127.0.0.1 or ::1. Extra
# arguments go to the server (see tools/testserver/main.cpp), for example
#   scripts/run.sh --difficulty 12 --script "notifytextmessage msg=hello"
# Ctrl+C stops it. QV_BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QV_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" --target quorvelle-testserver
exec "$build_dir/tools/testserver/quorvelle-testserver" --port 9987 --room "$@"
