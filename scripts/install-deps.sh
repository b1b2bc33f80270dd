#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent: packages already present are skipped. Needs root (or sudo).
# --sound-tools also installs what regenerating the notification sounds needs.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev lld pkg-config
  # native half
  libsodium-dev libopus-dev libsdl2-dev libsndfile1-dev libsamplerate0-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 python3-nacl
  # application half
  qt6-base-dev qt6-declarative-dev libicu-dev qml6-module-qtquick qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-window
  qml6-module-qtquick-dialogs qml6-module-qtqml-workerscript qt6-tools-dev-tools
  qml6-module-qtqml qml6-module-qtqml-models qt6-declarative-dev-tools fonts-inter
  # headless UI tests; xdotool presses keys in the end-to-end test, XTEST
  # (libxtst-dev) presses one side of a modifier alone in the push-to-talk test
  xvfb xauth xdotool libxtst-dev
  # reading the window as a screen reader does, in the end-to-end tests: the
  # accessibility bus, the reader library, a private session bus (dbus-launch)
  # and a window manager, so keys reach the active window as on a desktop
  at-spi2-core python3-pyatspi dbus-x11 openbox
)

# Only tools/sounds/make_sounds.sh needs these (the sounds are committed, so
# building and testing do not): ./scripts/install-deps.sh --sound-tools
if [ "${1:-}" = "--sound-tools" ]; then
  packages+=(espeak-ng sox lame)
fi
# Only scripts/bench-pulse.sh needs a real sound server:
# ./scripts/install-deps.sh --pulse
if [ "${1:-}" = "--pulse" ]; then
  packages+=(pulseaudio pulseaudio-utils)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "install-deps: installing ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
