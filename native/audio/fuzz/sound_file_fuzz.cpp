// Sound files of any content through the decoder (WAV, FLAC, MP3 and the
// rest libsndfile knows): at most the 10 s limit in whole chunks comes out,
// every sample within [-1, 1].

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/audio_constants.h"
#include "audio/sound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The decoder reads files, so each input becomes one, gone afterwards.
  char path[] = "/tmp/qv_sound_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) std::abort();
    written += static_cast<size_t>(n);
  }
  close(fd);
  const std::vector<float> samples = qv::decode_sound_file(path, 1.0f);
  unlink(path);
  if (samples.size() > qv::kSoundFileMaxSamples) __builtin_trap();
  for (const float s : samples) {
    if (!(s >= -1.0f && s <= 1.0f)) __builtin_trap();
  }
  return 0;
}
