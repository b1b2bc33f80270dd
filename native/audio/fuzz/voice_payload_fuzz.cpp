// Received voice as any remote talker can send it: arbitrary payloads and
// sequence numbers for a few talkers, mixed as they arrive. The mix must stay
// within [-1, 1] and every talker's buffer bounded.
//
// Input: records of [talker (1 byte, low 2 bits)] [sequence (2 bytes, big
// endian)] [length (1 byte)] [length payload bytes]; a talker byte with bit 7
// set mixes a period and moves the clock instead.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/audio_engine.h"
#include "core/clock.h"

namespace {

int64_t g_now = 1'000'000'000;
int64_t fuzz_now() { return g_now; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::set_monotonic_source(&fuzz_now);
  // No device is opened: the backend stays untouched.
  qv::AudioEngine engine;
  engine.set_client_muted(3, true);
  std::vector<float> out(qv::kFrameSamples);
  size_t i = 0;
  while (i < size) {
    const uint8_t head = data[i++];
    if (head & 0x80) {
      g_now += head & 0x7f;
      engine.mix_playback(out.data(), static_cast<uint32_t>(out.size()));
      for (const float s : out) {
        if (!(s >= -1.0f && s <= 1.0f)) __builtin_trap();
      }
      continue;
    }
    if (size - i < 3) break;
    const auto sequence = static_cast<uint16_t>(data[i] << 8 | data[i + 1]);
    const size_t length = data[i + 2];
    i += 3;
    const size_t available = size - i < length ? size - i : length;
    engine.on_voice(static_cast<uint16_t>(head & 0x03), sequence, data + i, available);
    i += available;
  }
  qv::set_monotonic_source(nullptr);
  return 0;
}
