#!/usr/bin/env bash
# Builds the desktop client and the test server, starts the server in room
# mode (channels, users, chat and the resident user Echo) on UDP port 9987,
# dual-stack, in the background, then the client connected to it at
# localhost:9987. The server stops when the client exits;
# the script ends with the client's exit status.
#
# Arguments go to the client (--nick NAME, --password TEXT, --profile NAME).
# Server options go in QV_SERVER_ARGS, for example
#   QV_SERVER_ARGS="--difficulty 12" scripts/run.sh --nick alice
# QV_BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/configure-build.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display found; the desktop client needs a graphical session (X11 or Wayland)." >&2
  exit 1
fi

build_dir=${QV_BUILD_DIR:-build}
configure_normal_build "$build_dir" >/dev/null
cmake --build "$build_dir" --target quorvelle quorvelle-testserver

read -r -a server_args <<<"${QV_SERVER_ARGS:-}"
"$build_dir/tools/testserver/quorvelle-testserver" --room --port 9987 "${server_args[@]}" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

"$build_dir/app/quorvelle" --connect localhost:9987 "$@"
