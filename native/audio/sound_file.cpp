#include "audio/sound_file.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <memory>

#include "audio/audio_constants.h"
#include "audio/sample_math.h"

namespace qv {
namespace {

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
struct ResamplerDeleter {
  void operator()(SRC_STATE* state) const { src_delete(state); }
};

// Interleaved samples read per call, whatever the channel count.
constexpr size_t kReadSamples = 16384;

// Collects decoded 48 kHz mono samples and says when enough are in. Reading in chunks of 4096 frames up to the chunk that
// reaches the 10 s limit keeps whole chunks, so what is kept is the file's
// first 483,328 samples at most.
class SoundCollector {
 public:
  void add(const float* samples, size_t count) {
    count = std::min(count, kSoundFileMaxSamples - out_.size());
    out_.insert(out_.end(), samples, samples + count);
  }
  bool full() const { return out_.size() >= kSoundFileMaxSamples; }
  std::vector<float> take() { return std::move(out_); }

 private:
  std::vector<float> out_;
};

// Feeds one block of mono input through the resampler into the collector;
// end_of_input drains what the filter still holds. False on a resampler error.
bool resample_block(SRC_STATE* resampler, double ratio, const float* input, size_t frames, bool end_of_input,
                    SoundCollector& collector) {
  float output[kSoundChunkFrames];
  SRC_DATA data{};
  data.data_in = input;
  data.input_frames = static_cast<long>(frames);
  data.src_ratio = ratio;
  data.end_of_input = end_of_input ? 1 : 0;
  while (!collector.full()) {
    data.data_out = output;
    data.output_frames = static_cast<long>(kSoundChunkFrames);
    if (src_process(resampler, &data) != 0) return false;
    collector.add(output, static_cast<size_t>(data.output_frames_gen));
    const bool progressed = data.input_frames_used > 0 || data.output_frames_gen > 0;
    data.data_in += data.input_frames_used;
    data.input_frames -= data.input_frames_used;
    if (!progressed || (data.input_frames == 0 && !end_of_input)) break;
  }
  return true;
}

}  // namespace

std::vector<float> decode_sound_file(const std::string& path, float volume) {
  return scale_sound(decode_sound_samples(path), volume);
}

std::vector<float> scale_sound(const std::vector<float>& samples, float volume) {
  std::vector<float> scaled(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) scaled[i] = clamp_sample(samples[i] * volume);
  return scaled;
}

std::vector<float> decode_sound_samples(const std::string& path) {
  SF_INFO info{};
  const std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file || info.channels <= 0 || info.samplerate <= 0) return {};
  const auto channels = static_cast<size_t>(info.channels);
  const double ratio = static_cast<double>(kSampleRate) / static_cast<double>(info.samplerate);
  std::unique_ptr<SRC_STATE, ResamplerDeleter> resampler;
  if (info.samplerate != kSampleRate) {
    if (!src_is_valid_ratio(ratio)) return {};
    int error = 0;
    resampler.reset(src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error));
    if (!resampler) return {};
  }

  const size_t frames_per_read = std::max<size_t>(1, kReadSamples / channels);
  std::vector<float> interleaved(frames_per_read * channels);
  std::vector<float> mono(frames_per_read);
  SoundCollector collector;
  while (!collector.full()) {
    const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), static_cast<sf_count_t>(frames_per_read));
    const size_t frames = got > 0 ? static_cast<size_t>(got) : 0;
    for (size_t f = 0; f < frames; ++f) {
      float sum = 0.0f;
      for (size_t c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
      mono[f] = sum / static_cast<float>(channels);
    }
    const bool end = frames == 0;
    if (!resampler) {
      collector.add(mono.data(), frames);
    } else if (!resample_block(resampler.get(), ratio, mono.data(), frames, end, collector)) {
      return {};
    }
    if (end) break;
  }
  return collector.take();
}

}  // namespace qv
