#pragma once
// One remote talker: an Opus decoder and a queue of decoded samples that is
// also the talker's adaptive jitter buffer. Guarded by the engine's streams
// lock; received on the network thread, mixed on the playback thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/audio_constants.h"
#include "audio/audio_engine.h"
#include "audio/sample_ring.h"

struct OpusDecoder;

namespace qv {

struct OpusDecoderDeleter {
  void operator()(OpusDecoder* decoder) const;
};

struct VoiceStream {
  // A stream with the talker's settings; null when no decoder can be made.
  static std::unique_ptr<VoiceStream> create(const StreamSettings& settings);

  // One packet of the talker at time now (length 0: end of talk): conceals
  // lost frames, decodes, and trims the queue back to its depth when it has
  // grown past the trim threshold.
  void receive(uint16_t sequence, const uint8_t* data, size_t length, int64_t now);

  // Adds the next frames samples of the stream to out, with fades where it
  // starts and runs dry.
  void mix_into(float* out, size_t frames, int64_t now);

  std::unique_ptr<OpusDecoder, OpusDecoderDeleter> decoder;
  SampleRing samples{kStreamQueueSamples};
  float gain = 1.0f;
  bool muted = false;
  uint16_t last_sequence = 0;
  bool have_sequence = false;  // cleared by the end of talk
  bool talk_ended = false;     // the end of talk came after the queued audio
  int64_t last_packet_ms = 0;  // packets of any kind
  bool playing = false;
  bool fade_in = true;
  uint64_t depth_frames = kInitialDepthFrames;

 private:
  void conceal(uint16_t frames);
  void decode(const uint8_t* data, size_t length);
  void trim();

  std::array<float, kFrameSamples> scratch_{};
};

}  // namespace qv
