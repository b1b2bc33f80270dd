#include "audio/voice_stream.h"

#include <opus/opus.h>

#include <algorithm>
#include <limits>

namespace qv {

void OpusDecoderDeleter::operator()(OpusDecoder* decoder) const { opus_decoder_destroy(decoder); }

std::unique_ptr<VoiceStream> VoiceStream::create(const StreamSettings& settings) {
  int error = OPUS_OK;
  OpusDecoder* decoder = opus_decoder_create(kSampleRate, 1, &error);
  if (error != OPUS_OK || !decoder) {
    if (decoder) opus_decoder_destroy(decoder);
    return nullptr;
  }
  auto stream = std::make_unique<VoiceStream>();
  stream->decoder.reset(decoder);
  stream->gain = settings.gain;
  stream->muted = settings.muted;
  return stream;
}

bool VoiceStream::decode(uint16_t sequence, const uint8_t* data, size_t length, int64_t now) {
  staged_count_ = 0;
  last_packet_ms.store(now, std::memory_order_relaxed);
  if (have_sequence) {
    const auto ahead = static_cast<uint16_t>(sequence - last_sequence);
    const auto behind = static_cast<uint16_t>(last_sequence - sequence);
    // A repeated or late packet would play out of order and make the next
    // one look like a gap; it is dropped and the last sequence stays. This
    // holds across an end of talk too: a straggler of the spurt that arrives
    // after it is stale and must not restart the stream.
    if (behind <= kMaxLateDistance) return false;
    // Larger forward jumps (and backward ones beyond the late window) are a
    // new start and conceal nothing; after an end of talk nothing was lost.
    if (length > 0 && concealing && ahead >= 2 && ahead <= kMaxConcealedGap) {
      conceal(std::min<uint16_t>(ahead - 1, kMaxConcealedFrames));
    }
  }
  // The end of talk carries the number after the spurt's last packet.
  last_sequence = sequence;
  have_sequence = true;
  concealing = length > 0;
  talk_ended.store(length == 0, std::memory_order_relaxed);
  if (length > 0) decode_packet(data, length);
  return staged_count_ > 0;
}

void VoiceStream::conceal(uint16_t frames) {
  for (uint16_t i = 0; i < frames; ++i) {
    const int made = opus_decode_float(decoder.get(), nullptr, 0, staged_samples_.data() + staged_count_,
                                       static_cast<int>(kFrameSamples), 0);
    if (made <= 0) return;
    staged_count_ += static_cast<size_t>(made);
  }
}

void VoiceStream::decode_packet(const uint8_t* data, size_t length) {
  if (length > static_cast<size_t>(std::numeric_limits<opus_int32>::max())) return;
  // Room for one frame only: a longer packet fails to decode and adds nothing.
  const int made = opus_decode_float(decoder.get(), data, static_cast<opus_int32>(length),
                                     staged_samples_.data() + staged_count_, static_cast<int>(kFrameSamples), 0);
  if (made > 0) staged_count_ += static_cast<size_t>(made);
}

void VoiceStream::hand_over() {
  if (staged_count_ > 0) concealed_in_row = 0;
  samples.push(staged_samples_.data(), staged_count_);
  staged_count_ = 0;
  // Trimmed after every push, so gaps cannot grow the queue: afterwards it
  // never holds more than the threshold.
  trim();
}

void VoiceStream::trim() {
  const size_t queued = samples.size();
  if (queued <= kStreamTrimThreshold) return;
  const size_t keep = depth_frames * kFrameSamples;
  samples.drop((queued - keep) / kFrameSamples * kFrameSamples);
}

void VoiceStream::mix_into(float* out, size_t frames, int64_t now) {
  if (muted) {
    samples.drop(std::min(samples.size(), frames));
    return;
  }
  const bool ended = talk_ended.load(std::memory_order_relaxed);
  if (!playing) {
    const size_t queued = samples.size();
    // A spurt that ended before filling the buffer plays as it is, or a short
    // tap would never be heard and would play stale before the next spurt.
    const bool spurt_complete = ended && queued > 0;
    if (queued < depth_frames * kFrameSamples && !spurt_complete) return;
    playing = true;
    fade_in = true;
  }
  // What a talker's own packets left queued; the periods of a hiccup, already
  // paid for with depth, do not count.
  if (!ended && concealed_in_row == 0) {
    if (frames_to_shed > 0) shed_quiet_frame(frames);
    note_spare(samples.size(), now);
    relax(now, true);
  }
  const size_t queued = samples.size();
  const size_t count = std::min(queued, frames);
  // With the talker still talking, a queue that holds just this period is
  // not dry yet: the next period can be concealed if its packet is late.
  const bool runs_dry = queued < frames || (queued == frames && ended);
  const size_t fade_in_length = fade_in ? std::min(count, kFadeSamples) : 0;
  const size_t fade_out_length = runs_dry ? std::min(count, kFadeSamples) : 0;
  const float stream_gain = gain;
  const auto weighted = [&](size_t offset) {
    return [&, offset](size_t j) {
      const size_t index = offset + j;
      float weight = index < fade_in_length ? static_cast<float>(index) / static_cast<float>(fade_in_length) : 1.0f;
      if (fade_out_length > 0 && index >= count - fade_out_length) {
        weight = std::min(weight, static_cast<float>(count - index) / static_cast<float>(fade_out_length));
      }
      return stream_gain * weight;
    };
  };
  if (count == 0) fade_out_last_played(out, frames);
  // A period that ends at full level keeps its end, for a next period that
  // finds nothing to play and no concealment either.
  last_played_count_ = runs_dry ? 0 : std::min(count, kFadeSamples);
  for (size_t j = 0; j < last_played_count_; ++j) last_played_[j] = samples.at(count - last_played_count_ + j);
  // The fades touch at most 120 samples at each end; the rest is a plain gain.
  const size_t plain_begin = fade_in_length;
  const size_t plain_end = std::max(plain_begin, count - fade_out_length);
  samples.pop_add(out, plain_begin, weighted(0));
  samples.pop_add(out + plain_begin, plain_end - plain_begin, [stream_gain](size_t) { return stream_gain; });
  samples.pop_add(out + plain_end, count - plain_end, weighted(plain_end));
  fade_in = false;
  if (runs_dry) {
    playing = false;
    fade_in = true;
    concealed_in_row = 0;
    frames_to_shed = 0;
    // Running dry soon after a packet means the network was late; after the
    // end of talk it only means the spurt is over.
    if (ended) {
      relax(now, false);
    } else if (now - last_packet_ms.load(std::memory_order_relaxed) < kUnderrunWindowMs) {
      deepen(now);
    }
  }
}

void VoiceStream::fade_out_last_played(float* out, size_t frames) {
  // The last samples played, backwards from the last one and fading: the
  // level goes on from where it stopped and reaches zero, without a click.
  const size_t length = std::min(last_played_count_, frames);
  for (size_t j = 0; j < length; ++j) {
    const float weight = static_cast<float>(length - j) / static_cast<float>(length);
    out[j] += last_played_[last_played_count_ - 1 - j] * gain * weight;
  }
}

bool VoiceStream::needs_playout_concealment(size_t frames) const {
  return playing && !muted && !talk_ended.load(std::memory_order_relaxed) && samples.size() < frames &&
         concealed_in_row < kMaxConcealedFrames;
}

void VoiceStream::conceal_playout(size_t frames, int64_t now) {
  if (concealed_in_row == 0) deepen(now);
  while (samples.size() < frames && concealed_in_row < kMaxConcealedFrames) {
    const int made = opus_decode_float(decoder.get(), nullptr, 0, playout_concealment_.data(),
                                       static_cast<int>(playout_concealment_.size()), 0);
    if (made <= 0) return;
    samples.push(playout_concealment_.data(), static_cast<size_t>(made));
    ++concealed_in_row;
  }
}

void VoiceStream::deepen(int64_t now) {
  depth_frames = std::min(depth_frames + 1, kMaxDepthFrames);
  calm_since_ms = now;
  low_water_.fill(LowWater{});
  frames_to_shed = 0;
}

void VoiceStream::note_spare(size_t queued, int64_t now) {
  // A queue this low used the depth: the calm starts here, so the evidence
  // for giving depth back always covers a whole calm stretch.
  if (queued < kDepthRelaxSpareSamples) {
    calm_since_ms = now;
    low_water_.fill(LowWater{});
    return;
  }
  const size_t pending = static_cast<size_t>(frames_to_shed) * kFrameSamples;
  const size_t spare = queued > pending ? queued - pending : 0;
  const int64_t second = now / 1000;
  LowWater& bucket = low_water_[static_cast<size_t>(second) % low_water_.size()];
  if (bucket.second != second) bucket = LowWater{second, spare};
  bucket.samples = std::min(bucket.samples, spare);
}

size_t VoiceStream::lowest_in_calm(int64_t now) const {
  const int64_t oldest = now / 1000 - static_cast<int64_t>(low_water_.size());
  size_t lowest = SIZE_MAX;
  for (const LowWater& bucket : low_water_) {
    if (bucket.second > oldest) lowest = std::min(lowest, bucket.samples);
  }
  return lowest;
}

void VoiceStream::forget_unused(uint64_t frames) {
  const size_t unused = static_cast<size_t>(frames) * kFrameSamples;
  for (LowWater& bucket : low_water_) {
    if (bucket.samples != SIZE_MAX) bucket.samples = bucket.samples > unused ? bucket.samples - unused : 0;
  }
}

void VoiceStream::relax(int64_t now, bool talking) {
  if (now - calm_since_ms < kDepthRelaxCalmMs) return;
  // The lowest queue keeps two frames, what a spurt that starts at the
  // initial depth keeps: the period being played and one to spare.
  const size_t lowest = lowest_in_calm(now);
  const uint64_t lowest_frames = lowest == SIZE_MAX ? 0 : lowest / kFrameSamples;
  const uint64_t unused = lowest_frames > 2 ? lowest_frames - 2 : 0;
  if (unused == 0) return;
  depth_frames = std::max(kInitialDepthFrames, depth_frames - std::min(unused, depth_frames));
  // Between spurts the next one simply starts sooner. Mid-spurt the unused
  // frames are still queued (late packets that came together, or depth just
  // given back) and leave where nobody hears them go.
  if (talking) frames_to_shed += unused;
  forget_unused(unused);
}

void VoiceStream::shed_quiet_frame(size_t frames) {
  const size_t span = kFrameSamples + kFadeSamples;
  if (samples.size() < frames + 2 * kFrameSamples || samples.size() < span) return;
  double energy = 0.0;
  for (size_t i = 0; i < span; ++i) energy += static_cast<double>(samples.at(i)) * static_cast<double>(samples.at(i));
  if (energy > static_cast<double>(kQuietRms) * static_cast<double>(kQuietRms) * static_cast<double>(span)) return;
  samples.drop_cross_faded(kFrameSamples, kFadeSamples);
  --frames_to_shed;
}

}  // namespace qv
