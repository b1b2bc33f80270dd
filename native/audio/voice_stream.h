#pragma once
// One remote talker: an Opus decoder and a queue of decoded samples that is
// also the talker's adaptive jitter buffer.
//
// Two halves with two owners. The receiving half (decoder, sequence state,
// staged samples) belongs to the network thread: decode() runs there without
// the engine's mix lock, so the playback callback never waits behind
// decoding or concealment. The playing half (queue, fades, depth, mute) is
// guarded by the mix lock: hand_over() moves the staged samples in under it,
// and mix_into() runs under it on the playback thread. The packet time and
// the end-of-talk mark pass between the two as atomics. Concealing a late
// packet at playout touches both halves, so it runs only under both locks.

#include <array>
#include <atomic>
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

  // ---- Receiving half (network thread) ----

  // One packet of the talker at time now (length 0: end of talk): drops a
  // repeated or late one, conceals lost frames and decodes into the staging
  // area, and tells the mixer the packet's time and an end of talk. True
  // when samples wait for hand_over().
  bool decode(uint16_t sequence, const uint8_t* data, size_t length, int64_t now);

  // ---- Playing half (under the mix lock) ----

  // Appends what the last decode() staged, then trims the queue back to its
  // depth when it has grown past the trim threshold.
  void hand_over();

  // Adds the next frames samples of the stream to out, with fades where it
  // starts and runs dry.
  void mix_into(float* out, size_t frames, int64_t now);

  // ---- Between the halves (under both locks) ----

  // The next mix of frames samples would run dry while the talker is still
  // talking, and the run of frames concealed so far leaves room for more.
  bool needs_playout_concealment(size_t frames) const;
  // Fills the queue up to frames samples with the decoder's loss
  // concealment, so a packet that is late plays as a smooth gap instead of
  // silence followed by a refill; the packet still plays when it comes.
  void conceal_playout(size_t frames, int64_t now);

  // Receiving half.
  std::unique_ptr<OpusDecoder, OpusDecoderDeleter> decoder;
  uint16_t last_sequence = 0;  // of the last packet taken, the end of talk included
  bool have_sequence = false;  // last_sequence is valid
  bool concealing = false;     // a gap before the next packet is loss; false after an end of talk

  // Written by the network thread for every packet, read by the mixer and by
  // the choice of a stream to give up: atomics, so a packet that brings no
  // samples never takes the mix lock.
  std::atomic<int64_t> last_packet_ms{0};  // packets of any kind
  std::atomic<bool> talk_ended{false};     // the end of talk came after the queued audio

  // Playing half.
  SampleRing samples{kStreamQueueSamples};
  float gain = 1.0f;
  bool muted = false;
  bool playing = false;
  bool fade_in = true;
  uint64_t depth_frames = kInitialDepthFrames;
  int64_t calm_since_ms = 0;      // the last time the depth grew or the queue fell low
  uint16_t concealed_in_row = 0;  // frames of playout concealment since the last packet
  uint64_t frames_to_shed = 0;    // unused frames still queued while the talker talks

 private:
  void conceal(uint16_t frames);
  void decode_packet(const uint8_t* data, size_t length);
  void trim();
  // The packets came late: one frame more depth, and the calm starts over.
  void deepen(int64_t now);
  // Notes the queue of a period the talker's own packets filled.
  void note_spare(size_t queued, int64_t now);
  // After a long enough calm, gives back the depth that the queue never used
  // in its last seconds; while the talker talks, those frames are shed in
  // quiet stretches.
  void relax(int64_t now, bool talking);
  // Drops one queued frame when it and the fade after it are quiet and
  // enough stays queued for this period and a frame to spare.
  void shed_quiet_frame(size_t frames);

  // The fewest samples queued at a period of one second of the calm, as if
  // the frames still to shed had gone.
  struct LowWater {
    int64_t second = -1;
    size_t samples = SIZE_MAX;
  };
  size_t lowest_in_calm(int64_t now) const;
  void forget_unused(uint64_t frames);
  std::array<LowWater, kDepthRelaxCalmMs / 1000> low_water_{};

  // A period that finds the queue empty while it was playing at full level
  // (its concealment could not run) fades out what played last.
  void fade_out_last_played(float* out, size_t frames);
  std::array<float, kFadeSamples> last_played_{};
  size_t last_played_count_ = 0;

  // Playing half, with the decoder under both locks.
  std::array<float, kFrameSamples> playout_concealment_{};

  // One packet stages at most its concealed frames and its own frame.
  std::array<float, (kMaxConcealedFrames + 1) * kFrameSamples> staged_samples_{};
  size_t staged_count_ = 0;
};

}  // namespace qv
