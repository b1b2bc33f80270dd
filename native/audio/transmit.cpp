// The transmit decision and the Opus encoder of the engine.

#include <opus/opus.h>

#include "audio/audio_engine.h"
#include "core/clock.h"

namespace qv {

void OpusEncoderDeleter::operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }

bool AudioEngine::should_transmit(const std::vector<float>& frame) {
  bool result = false;
  if (!input_muted.load()) {
    switch (input_mode.load()) {
      case 1:
        result = ptt_pressed.load();
        break;
      case 2:
        result = true;
        break;
      default: {
        // The frame is measured after the input gain, so the input volume
        // moves the point where voice activation opens; a level that is not
        // a number fails the comparison and counts as quiet.
        const float level = level_db(frame.data(), frame.size());
        const int64_t now = monotonic_ms();
        if (level >= vad_threshold_db.load()) {
          vad_hold_until_ms_ = now + kVadHoldMs;
          result = true;
        } else {
          result = now < vad_hold_until_ms_;
        }
        break;
      }
    }
  }
  transmitting.store(result);
  return result;
}

bool AudioEngine::frame_wants_sender(float block_level_db) const {
  if (transmitting.load() || loopback.load()) return true;
  if (input_muted.load()) return false;
  switch (input_mode.load()) {
    case 1:
      return ptt_pressed.load();
    case 2:
      return true;
    default:
      // A level that is not a number fails the comparison, as in the decision.
      return block_level_db >= vad_threshold_db.load();
  }
}

bool AudioEngine::ensure_encoder() {
  if (encoder_) return true;
  int error = OPUS_OK;
  OpusEncoder* encoder = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
  if (error != OPUS_OK || !encoder) {
    if (encoder) opus_encoder_destroy(encoder);
    last_error_ = "cannot create the opus encoder";
    return false;
  }
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(kOpusBitrate));
  opus_encoder_ctl(encoder, OPUS_SET_VBR(1));
  opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(kOpusComplexity));
  opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
  opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(kOpusExpectedLossPercent));
  opus_encoder_ctl(encoder, OPUS_SET_DTX(0));
  encoder_.reset(encoder);
  return true;
}

int AudioEngine::encode_frame(const std::vector<float>& frame, uint8_t* out, int max_bytes) {
  if (!ensure_encoder() || frame.size() < kFrameSamples || !out || max_bytes <= 0) return 0;
  const opus_int32 bytes = opus_encode_float(encoder_.get(), frame.data(), kFrameSamples, out, max_bytes);
  return bytes > 0 ? bytes : 0;
}

}  // namespace qv
