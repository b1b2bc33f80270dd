#!/usr/bin/env bash
# The voice client on a real PulseAudio sound server (a private one, on null
# sinks and sources; needs the pulseaudio and pulseaudio-utils packages):
#  1. at rest: one client connected to the room server with both devices open
#     and nobody talking; the processor use of the client and of the sound
#     server, per thread, and each thread's wake-ups per second;
#  2. mouth to ear: tone bursts played into the first client's capture source,
#     the second client's playback recorded beside them (left and right of one
#     recording), the delay from each burst's start to its start as heard.
# Rough figures for comparing builds on the same machine, never a pass mark.
#   QV_BENCH_IDLE_SECONDS  the stretch at rest (20)
#   QV_BENCH_BURSTS        tone bursts, one a second (15)
#   QV_BENCH_PEER          the client program (this tree's quorvelle-voice-peer)
#   QV_BENCH_BUILD=0       use build/ as it is, without building
set -euo pipefail
cd "$(dirname "$0")/.."
idle_seconds="${QV_BENCH_IDLE_SECONDS:-20}"
bursts="${QV_BENCH_BURSTS:-15}"
if [ "${QV_BENCH_BUILD:-1}" != 0 ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build --target quorvelle-voice-peer quorvelle-testserver >/dev/null
fi
peer="${QV_BENCH_PEER:-$PWD/build/tools/voicesoak/quorvelle-voice-peer}"
server="$PWD/build/tools/testserver/quorvelle-testserver"
command -v pulseaudio >/dev/null || { echo "bench-pulse: pulseaudio is not installed (./scripts/install-deps.sh --pulse)" >&2; exit 1; }

work="$(mktemp -d)"
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home" PULSE_SERVER="unix:$work/native" SDL_AUDIODRIVER=pulseaudio
mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$HOME"
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -f "$XDG_RUNTIME_DIR/pulse/pid" ] && kill "$(cat "$XDG_RUNTIME_DIR/pulse/pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap stop_all EXIT

pulseaudio -D -n --exit-idle-time=-1 --disallow-exit --use-pid-file=yes 2>/dev/null \
  --load="module-null-sink sink_name=qnull rate=48000 channels=1 format=float32le" \
  --load="module-null-source source_name=qsilence rate=48000 channels=1 format=float32le" \
  --load="module-native-protocol-unix socket=$work/native auth-anonymous=1"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink qnull
pactl set-default-source qsilence
sound_server="$(cat "$XDG_RUNTIME_DIR/pulse/pid")"

"$server" --port 0 --room >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q 'port [0-9]' "$work/server.log" && break; sleep 0.1; done
port="$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$work/server.log" | head -1)"

# Waits until the sound server has at least $1 playback streams.
wait_for_streams() {
  for _ in $(seq 300); do [ "$(pactl list short sink-inputs | wc -l)" -ge "$1" ] && return; sleep 0.1; done
  echo "bench-pulse: the clients' streams did not appear" >&2
  exit 1
}

echo "# at rest for $idle_seconds s: percent of one core, wake-ups per second"
"$peer" "$port" resting "$work/resting.times" >"$work/resting.log" 2>&1 &
resting=$!
pids+=("$resting")
wait_for_streams 1
sleep 2
pactl list sink-inputs | sed -n 's/^\s*Buffer Latency: /playback_buffer_us /p'
pactl list source-outputs | sed -n 's/^\s*Buffer Latency: /capture_buffer_us /p'
python3 - "$idle_seconds" "client=$resting" "sound_server=$sound_server" <<'PY'
import os, sys, time
def threads(pid):
    found = {}
    for task in os.listdir(f'/proc/{pid}/task'):
        try:
            stat = open(f'/proc/{pid}/task/{task}/stat').read()
            status = open(f'/proc/{pid}/task/{task}/status').read()
        except FileNotFoundError:
            continue
        name = 'main' if task == pid else stat[stat.index('(') + 1:stat.rindex(')')].replace(' ', '_')
        fields = stat[stat.rindex(')') + 2:].split()
        wakeups = int(next(l.split()[1] for l in status.splitlines() if l.startswith('voluntary_ctxt_switches')))
        cpu, woken = found.get(name, (0.0, 0))
        found[name] = (cpu + (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK'), woken + wakeups)
    return found
seconds = float(sys.argv[1])
processes = [argument.split('=') for argument in sys.argv[2:]]
before = {pid: threads(pid) for _, pid in processes}
start = time.monotonic()
time.sleep(seconds)
elapsed = time.monotonic() - start
for label, pid in processes:
    total = 0.0
    for name, (cpu, woken) in sorted(threads(pid).items()):
        cpu0, woken0 = before[pid].get(name, (0.0, 0))
        total += cpu - cpu0
        print(f'{label}_cpu_percent[{name}] {100 * (cpu - cpu0) / elapsed:.2f}')
        print(f'{label}_wakeups_per_s[{name}] {(woken - woken0) / elapsed:.1f}')
    print(f'{label}_cpu_percent {100 * total / elapsed:.2f}')
PY
kill "$resting"
wait "$resting" || true

echo "# mouth to ear over $bursts bursts (ms)"
# One stereo sink records both ends: the bursts on the left, the second
# client's playback on the right; the first client captures what the left
# half is given.
pactl load-module module-null-sink sink_name=qboth rate=48000 channels=2 format=float32le >/dev/null
pactl load-module module-remap-sink sink_name=qmouth master=qboth channels=1 master_channel_map=front-left \
  channel_map=mono remix=no >/dev/null
pactl load-module module-remap-sink sink_name=qear master=qboth channels=1 master_channel_map=front-right \
  channel_map=mono remix=no >/dev/null
PULSE_SOURCE=qmouth.monitor PULSE_SINK=qnull "$peer" "$port" talker "$work/talker.times" >"$work/talker.log" 2>&1 &
pids+=($!)
PULSE_SOURCE=qsilence PULSE_SINK=qear "$peer" "$port" listener "$work/listener.times" >"$work/listener.log" 2>&1 &
pids+=($!)
wait_for_streams 2
sleep 2
# Each second: 300 ms of a 440 Hz tone at half scale, then silence.
python3 - "$bursts" >"$work/bursts.raw" <<'PY'
import math, struct, sys
rate = 48000
second = b''.join(struct.pack('<f', 0.5 * math.sin(2 * math.pi * 440 * i / rate) if i < rate * 3 // 10 else 0.0)
                  for i in range(rate))
sys.stdout.buffer.write(second * int(sys.argv[1]))
PY
parec --raw --format=float32le --rate=48000 --channels=2 --latency-msec=10 -d qboth.monitor >"$work/both.raw" &
recorder=$!
sleep 0.5
pacat --raw --format=float32le --rate=48000 --channels=1 --latency-msec=10 -d qmouth "$work/bursts.raw"
sleep 1
kill "$recorder"
wait "$recorder" || true
python3 - "$work/both.raw" <<'PY'
import statistics, struct, sys
data = open(sys.argv[1], 'rb').read()
frames = len(data) // 8
samples = struct.unpack(f'<{2 * frames}f', data[:8 * frames])
def starts(channel):
    found, quiet = [], 0
    for i, value in enumerate(channel):
        if abs(value) > 0.05:
            if quiet >= 9600:
                found.append(i)
            quiet = 0
        else:
            quiet += 1
    return found
heard = starts(samples[1::2])
delays = []
for start in starts(samples[0::2]):
    later = [t for t in heard if start <= t < start + 28800]
    if later:
        delays.append((later[0] - start) / 48.0)
print('bursts_heard', len(delays))
if delays:
    print(f'mouth_to_ear_ms_median {statistics.median(delays):.1f}')
    print(f'mouth_to_ear_ms_min {min(delays):.1f}')
    print(f'mouth_to_ear_ms_max {max(delays):.1f}')
PY
echo "# $(date -u) on $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
