#!/usr/bin/env bash
# Makes the eleven notification sounds in app/Sounds/ as short spoken
# announcements: espeak-ng speaks each phrase, sox resamples it to 48 kHz
# mono, trims the silence around it and adds short fades, and lame encodes
# it as a small constant-bit-rate MP3.
#
# The MP3s are committed; the build only embeds them. Run this again only to
# change a sound. Needs: espeak-ng sox lame (scripts/install-deps.sh --sound-tools).
set -euo pipefail

out_dir="$(cd "$(dirname "$0")/../.." && pwd)/app/Sounds"
voice="en-us"
speed=165

declare -A phrases=(
  [connected]="Connected"
  [disconnected]="Disconnected"
  [user_joined]="User joined"
  [user_left]="User left"
  [message]="New message"
  [kicked]="You were kicked"
  [banned]="You were banned"
  [muted]="Microphone muted"
  [unmuted]="Microphone on"
  [admin]="You are now an admin"
  [update]="Update available"
)

for tool in espeak-ng sox lame; do
  command -v "$tool" >/dev/null || { echo "make_sounds: $tool is missing (run scripts/install-deps.sh --sound-tools)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out_dir"

for name in "${!phrases[@]}"; do
  espeak-ng -v "$voice" -s "$speed" -w "$work/$name.raw.wav" "${phrases[$name]}"
  sox "$work/$name.raw.wav" -r 48000 -c 1 -b 16 "$work/$name.trimmed.wav" \
    silence 1 0.02 0.5% reverse silence 1 0.02 0.5% reverse
  # A separate pass: fading out needs the trimmed length.
  sox "$work/$name.trimmed.wav" "$work/$name.wav" fade t 0.01 -0 0.03 gain -n -3
  lame --quiet -m m -b 48 --resample 48 --noreplaygain "$work/$name.wav" "$out_dir/$name.mp3"
  echo "make_sounds: $name.mp3 ($(stat -c %s "$out_dir/$name.mp3") bytes)"
done
